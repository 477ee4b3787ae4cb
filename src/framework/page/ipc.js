// The framework's page-side object, injected at document start before any other script of the page.
// Native code answers through runCallback; the one way out to native code is the transport function that the
// backend puts in place of the placeholder below (it receives one JSON text per command). A transport may
// instead hand back a promise of the answer, the JSON text [callback id, value], which is then run the same way.
(function (post) {
  'use strict';

  if (Object.prototype.hasOwnProperty.call(window, '__ORLAVO_INTERNALS__')) {
    return;
  }

  var LISTEN = 'event:listen';
  // Taken before any script of the page runs, so the page cannot intercept the answers.
  var NativePromise = Promise, then = Promise.prototype.then, parse = JSON.parse, apply = Reflect.apply;

  var callbacks = new Map();
  var nextCallbackId = 1;
  // "<event>\n<event id>" -> handler id, for listeners that native code has accepted.
  var listeners = new Map();

  function transformCallback(callback, once) {
    var id = nextCallbackId++;
    callbacks.set(id, { callback: callback, once: once === true });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  // A throwing callback must not end the native side's evaluation early nor go unnoticed: it is reported
  // like any other uncaught error of the page.
  function runCallback(id, data) {
    var entry = callbacks.get(id);
    if (entry === undefined) {
      return;
    }
    if (entry.once) {
      callbacks.delete(id);
    }
    try {
      entry.callback(data);
    } catch (error) {
      if (typeof reportError === 'function') {
        reportError(error);
      } else {
        setTimeout(function () {
          throw error;
        });
      }
    }
  }

  function awaitAnswer(sent) {
    if (!(sent instanceof NativePromise)) {
      return;
    }
    apply(then, sent, [function (answer) {
      // Nothing comes back for a message that native code dropped unanswered.
      if (typeof answer === 'string') {
        var pair = parse(answer);
        runCallback(pair[0], pair[1]);
      }
    }, function () {}]);
  }

  function errorText(error) {
    return error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);
  }

  function base64(bytes) {
    var binary = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      binary += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(binary);
  }

  function encode(command, args, ok, err) {
    var message = { cmd: command, ok: ok, err: err };
    if (args instanceof ArrayBuffer) {
      message.bytes = base64(new Uint8Array(args));
    } else if (ArrayBuffer.isView(args)) {
      message.bytes = base64(new Uint8Array(args.buffer, args.byteOffset, args.byteLength));
    } else {
      message.args = args === undefined ? {} : args;
    }
    return JSON.stringify(message);
  }

  function invoke(command, args) {
    return new Promise(function (resolve, reject) {
      if (typeof command !== 'string') {
        reject('command name must be a string');
        return;
      }
      var err;
      var ok = transformCallback(function (value) {
        unregisterCallback(err);
        if (command === LISTEN && args && typeof args.handler === 'number' && value !== null) {
          listeners.set(args.event + '\n' + value, args.handler);
        }
        resolve(value);
      }, true);
      err = transformCallback(function (error) {
        unregisterCallback(ok);
        reject(error);
      }, true);
      try {
        awaitAnswer(post(encode(command, args, ok, err)));
      } catch (error) {
        unregisterCallback(ok);
        unregisterCallback(err);
        reject(errorText(error));
      }
    });
  }

  function unregisterListener(event, eventId) {
    var key = event + '\n' + eventId;
    var handler = listeners.get(key);
    if (handler !== undefined) {
      listeners.delete(key);
      unregisterCallback(handler);
    }
  }

  function define(name, object) {
    Object.defineProperty(window, name, {
      value: Object.freeze(object),
      enumerable: false,
      writable: false,
      configurable: false,
    });
  }

  define('__ORLAVO_INTERNALS__', {
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    runCallback: runCallback,
  });
  define('__ORLAVO_EVENTS__', {
    unregisterListener: unregisterListener,
  });
})(__ORLAVO_IPC_TRANSPORT__);
