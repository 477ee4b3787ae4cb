// Injected at document start into the windows "main" and "overlay". Wraps the application's commands and
// events in a few frozen globals so that the service's pages never touch the framework's page-side object.
(function () {
  'use strict';

  var ipc = window.__ORLAVO_INTERNALS__;
  if (ipc === undefined || ipc === null) {
    return;
  }
  var eventRegistry = window.__ORLAVO_EVENTS__;

  var LISTEN = 'event:listen';
  var UNLISTEN = 'event:unlisten';
  var ANY_WINDOW = { kind: 'Any' };

  var platform = '__OV_PLATFORM__';
  var overlay = window.location.pathname === '/overlay.html';

  function ignore() {}

  function toError(reason) {
    if (typeof reason === 'string') {
      return new Error(reason);
    }
    if (reason !== null && reason !== undefined && reason.message !== null && reason.message !== undefined) {
      return new Error(String(reason.message));
    }
    return new Error(String(reason));
  }

  // The framework's promise, or a rejected one when the framework throws instead of answering.
  function call(command, args) {
    try {
      return Promise.resolve(ipc.invoke(command, args));
    } catch (error) {
      return Promise.reject(error);
    }
  }

  function invoke(command, args) {
    return call(command, args).then(undefined, function (reason) {
      throw toError(reason);
    });
  }

  function send(command, args) {
    call(command, args).then(ignore, ignore);
  }

  function listen(event, callback) {
    var eventId = null;
    var handler = ipc.transformCallback(function (message) {
      callback(message.payload);
    });
    var settled = call(LISTEN, { event: event, target: ANY_WINDOW, handler: handler }).then(
      function (id) {
        eventId = id === undefined ? null : id;
      },
      ignore
    );
    return function unsubscribe() {
      settled.then(function () {
        if (eventId === null) {
          return;
        }
        var id = eventId;
        eventId = null;
        if (eventRegistry) {
          try {
            eventRegistry.unregisterListener(event, id);
          } catch (error) {
            // The native side is told below either way.
          }
        }
        send(UNLISTEN, { event: event, eventId: id });
      });
    };
  }

  function expose(name, object) {
    Object.defineProperty(window, name, {
      value: Object.freeze(object),
      enumerable: true,
      writable: false,
      configurable: true,
    });
  }

  function number(value) {
    return Number(value) || 0;
  }

  // OAuth relay: each outcome reaches this page's callbacks once, whether it comes as an event or is found
  // pending at start.
  var oauthCallbacks = new Set();
  var pendingOAuthResult = null;
  var deliveredOAuthId = null;

  function deliverOAuth() {
    if (pendingOAuthResult === null || oauthCallbacks.size === 0) {
      return;
    }
    var outcome = pendingOAuthResult;
    pendingOAuthResult = null;
    deliveredOAuthId = outcome.id;
    oauthCallbacks.forEach(function (callback) {
      callback(outcome.result);
    });
    send('oauth_consumed', { id: outcome.id });
  }

  function receiveOAuth(payload) {
    if (payload === null || payload === undefined || typeof payload.id !== 'string') {
      return;
    }
    var result = payload.result;
    if (result === null || result === undefined || !(result.code || result.error)) {
      return;
    }
    if (payload.id === deliveredOAuthId) {
      return;
    }
    if (pendingOAuthResult !== null && payload.id === pendingOAuthResult.id) {
      return;
    }
    pendingOAuthResult = payload;
    deliverOAuth();
  }

  listen('oauth-callback', receiveOAuth);
  call('oauth_pending', {}).then(receiveOAuth, ignore);

  expose('orlavoOverlay', {
    toggle: function () {
      send('toggle_overlay', {});
    },
    close: function () {
      send('overlay_close', {});
    },
    onState: function (callback) {
      return listen('overlay-state', function (payload) {
        callback(Boolean(payload));
      });
    },
  });

  if (overlay) {
    expose('orlavo', {
      setOverlayPinned: function (pinned) {
        return invoke('overlay_set_pinned', { pinned: pinned === true });
      },
      setOverlayShape: function (shape) {
        return invoke('overlay_set_shape', { shape: String(shape) });
      },
      openOverlayMenu: function (state, x, y, top) {
        return invoke('overlay_menu', { state: state, x: number(x), y: number(y), top: number(top) });
      },
      onOverlayMenu: function (callback) {
        return listen('overlay-menu', function (payload) {
          callback(String(payload));
        });
      },
      finishMeeting: function () {
        return invoke('overlay_finish', {});
      },
      openApp: function () {
        return invoke('overlay_open_app', {});
      },
    });
  } else {
    var system = {
      platform: platform,
      openPrivacy: function (kind) {
        return invoke('open_privacy_settings', { kind: kind });
      },
      permissionStatus: function (kind) {
        return invoke('permission_status', { kind: kind });
      },
      requestPermission: function (kind) {
        return invoke('request_permission', { kind: kind });
      },
      captureScreenshot: function () {
        return invoke('report_screenshot', {});
      },
    };
    if (platform === 'darwin') {
      system.startClip = function () {
        return invoke('clip_start', {});
      };
      system.stopClip = function () {
        return invoke('clip_stop', {});
      };
      system.cancelClip = function () {
        return invoke('clip_cancel', {});
      };
    }
    expose('orlavoSystem', system);

    expose('orlavoBilling', {
      open: function (url) {
        return invoke('billing_open', { url: url });
      },
    });

    expose('orlavoUpdates', {
      get: function () {
        return invoke('updates_get', {});
      },
      check: function () {
        return invoke('updates_check', {});
      },
      restart: function () {
        return invoke('updates_restart', {});
      },
      download: function () {
        return invoke('updates_download', {});
      },
      onState: function (callback) {
        return listen('updates-state', callback);
      },
    });
  }

  expose('orlavoAuth', {
    read: function () {
      return invoke('auth_read', {});
    },
    write: function (value) {
      return invoke('auth_write', { value: value });
    },
    clear: function () {
      return invoke('auth_clear', {});
    },
    bind: function (userId) {
      return invoke('auth_bind', { userId: userId });
    },
    credential: function () {
      return invoke('local_credential', {});
    },
    oauthRedirectUrl: function () {
      return invoke('oauth_redirect_url', {});
    },
    openOAuth: function (url) {
      return invoke('oauth_open', { url: url });
    },
    cancelOAuth: function () {
      return invoke('oauth_cancel', {});
    },
    onOAuthCallback: function (callback) {
      oauthCallbacks.add(callback);
      queueMicrotask(deliverOAuth);
      return function () {
        oauthCallbacks.delete(callback);
      };
    },
  });

  expose('orlavoTelemetry', {
    getConsent: function () {
      return invoke('telemetry_get_consent', {});
    },
    setConsent: function (value) {
      return invoke('telemetry_set_consent', { value: value });
    },
  });

  expose('orlavoUi', {
    setLanguage: function (language) {
      send('ui_language_changed', { language: language });
    },
    ready: function () {
      send('startup_ready', {});
    },
    openLegal: function (url) {
      return invoke('legal_open', { url: url });
    },
    onNavigate: function (callback) {
      return listen('ui-navigate', callback);
    },
  });

  function reportScriptError() {
    if (window.location.pathname === '/overlay.html') {
      send('telemetry_overlay_error', {});
    }
  }
  window.addEventListener('error', reportScriptError);
  window.addEventListener('unhandledrejection', reportScriptError);

  if (overlay) {
    var addStyle = function () {
      var style = document.createElement('style');
      style.textContent = '#hud, #rail { display: none !important; }';
      (document.head || document.documentElement).appendChild(style);
    };
    if (document.readyState === 'loading') {
      document.addEventListener('DOMContentLoaded', addStyle, { once: true });
    } else {
      addStyle();
    }

    // Strip height: the caption and assistant areas become handles too.
    var strip = window.matchMedia('(max-height: 199px)');
    var CONTROLS = 'button, input, a, select, textarea, [role="menu"]';
    var RESIZE_CORNER = 16;

    document.addEventListener('mousedown', function (event) {
      var target = event.target;
      if (event.button !== 0 || !(target instanceof Element)) {
        return;
      }
      if (
        window.innerWidth - event.clientX < RESIZE_CORNER &&
        window.innerHeight - event.clientY < RESIZE_CORNER
      ) {
        return;
      }
      var neverDrags = strip.matches ? CONTROLS : CONTROLS + ', #caps, #assist';
      if (target.closest('[data-drag]') === null || target.closest(neverDrags) !== null) {
        return;
      }
      event.preventDefault();
      send('overlay_start_dragging', {});
    });
  }
})();
