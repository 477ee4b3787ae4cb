#!/usr/bin/env python3
"""A stand-in for the local speech service, for development, tests and demos.

It recognises no speech and translates nothing. It is started exactly as the application starts the real
service (the interpreter of the resource folder runs "server.py" in the "backend" folder) and answers the same
control API, so that the application can be run, tested and shown without the real service:

  GET  /api/status                 200 {"instance", "active", "started_at"}
  POST /api/sessions               201 {"id", "started_at"}, or 409 {"error": "a session is already active"}
  POST /api/sessions/current/stop  200 {"id"}, or 409 {"error": "no session is active"}
  GET  /auth/v1/authorize          a stand-in identity provider's sign-in page (see its section below)

Every /api/ request needs the header "X-OV-Token" equal to OV_LOCAL_TOKEN (401 otherwise). "/" (also
"/index.html") is a small main page and "/overlay.html" a captions overlay with sample captions; both use the
application's bridge globals when they run inside the application's windows.

Scripted answers, for tests: while a file "scripted-answers.json" lies beside this script, each /api/ request
is first logged as "METHOD /path" to "scripted-requests.log" there, and a path the file names gets the
scripted answer instead of its own: {"status": 500, "json": {...}} or {"status": 200, "body": "raw text"}
or {"status": 200, "body_bytes": 16777216} (that many "x"), or {"fail": "close"} (the connection is closed
without an answer) or {"fail": "hang"} (no answer until the client goes or the file stops scripting the hang,
then the connection is closed; at most 10 minutes).

Environment: CONTROL_PORT (required), WS_PORT (read, not served), OV_LOCAL_TOKEN, ORLAVO_INSTANCE, and
ORLAVO_USER_ID (the account it runs for, shown on the main page, which can switch to a sample account).
Once it listens on 127.0.0.1:CONTROL_PORT it prints "Control server on http://127.0.0.1:<port>". It ends when
its standard input closes, which is how the application asks it to stop.
Python 3 standard library only.
"""

import hmac
import http.server
import json
import os
import sys
import threading
import html
import secrets
import time
import urllib.parse
import uuid


def read_port(name, required):
    text = os.environ.get(name, "")
    if not text:
        if required:
            sys.exit("server.py: %s is not set" % name)
        return None
    try:
        port = int(text, 10)
    except ValueError:
        sys.exit("server.py: %s is not a port: %r" % (name, text))
    if not 1 <= port <= 65535:
        sys.exit("server.py: %s is out of range: %d" % (name, port))
    return port


class Sessions:
    """At most one meeting at a time."""

    def __init__(self):
        self.lock = threading.Lock()
        self.current = None

    def status(self):
        with self.lock:
            return self.current

    def start(self, metadata):
        with self.lock:
            if self.current is not None:
                return None
            self.current = {"id": str(uuid.uuid4()), "started_at": int(time.time()), "metadata": metadata}
            return dict(self.current)

    def stop(self):
        with self.lock:
            finished, self.current = self.current, None
            return finished


MAIN_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Orlavo (stand-in service)</title>
<style>
  body { font: 15px/1.5 system-ui, sans-serif; margin: 0; background: #f5f6f8; color: #1d2330; }
  main { max-width: 640px; margin: 48px auto; padding: 0 24px; }
  h1 { font-size: 22px; margin: 0 0 4px; }
  .note { color: #667085; margin: 0 0 24px; }
  .card { background: #fff; border-radius: 10px; padding: 16px 20px; margin-bottom: 16px;
          box-shadow: 0 1px 3px rgba(16, 24, 40, .1); }
  button { font: inherit; padding: 6px 14px; margin-right: 8px; border-radius: 6px; border: 1px solid #c8ccd4;
           background: #fff; cursor: pointer; }
  #status { font-weight: 600; }
</style>
</head>
<body>
<main>
  <h1>Orlavo</h1>
  <p class="note">Stand-in speech service: no speech is recognised; meetings and captions are samples.</p>
  <div class="card">
    <div>Meeting: <span id="status">…</span></div>
    <p>
      <button id="start" type="button">Start meeting</button>
      <button id="stop" type="button">Finish meeting</button>
      <button id="overlay" type="button">Show or hide captions</button>
    </p>
  </div>
  <div class="card">Captions overlay: <span id="overlay-state">hidden</span></div>
  <div class="card">Page: <span id="route">/</span></div>
</main>
<script>
(function () {
  'use strict';
  var statusText = document.getElementById('status');
  var routeText = document.getElementById('route');

  function token() {
    return window.orlavoAuth ? window.orlavoAuth.credential() : Promise.resolve('');
  }

  function api(method, path, body) {
    return token().then(function (value) {
      var options = { method: method, headers: { 'X-OV-Token': value } };
      if (body !== undefined) {
        options.headers['Content-Type'] = 'application/json';
        options.body = JSON.stringify(body);
      }
      return fetch(path, options).then(function (answer) {
        return answer.json().then(function (json) { return { status: answer.status, body: json }; });
      });
    });
  }

  function refresh() {
    api('GET', '/api/status').then(function (answer) {
      if (answer.status !== 200) {
        statusText.textContent = 'unknown (' + answer.status + ')';
      } else if (answer.body.active) {
        var minutes = Math.max(0, Math.floor((Date.now() / 1000 - answer.body.started_at) / 60));
        statusText.textContent = 'in progress, ' + minutes + ' min';
      } else {
        statusText.textContent = 'none';
      }
    }, function () {
      statusText.textContent = 'unknown';
    });
  }

  document.getElementById('start').addEventListener('click', function () {
    api('POST', '/api/sessions', { metadata: { translationEnabled: true } }).then(refresh, refresh);
  });
  document.getElementById('stop').addEventListener('click', function () {
    api('POST', '/api/sessions/current/stop').then(refresh, refresh);
  });
  document.getElementById('overlay').addEventListener('click', function () {
    if (window.orlavoOverlay) {
      window.orlavoOverlay.toggle();
    }
  });

  if (window.orlavoOverlay && typeof window.orlavoOverlay.onState === 'function') {
    window.orlavoOverlay.onState(function (visible) {
      document.getElementById('overlay-state').textContent = visible === true ? 'shown' : 'hidden';
    });
  }

  if (window.orlavoUi) {
    window.orlavoUi.onNavigate(function (path) {
      routeText.textContent = String(path);
    });
  }

  refresh();
  setInterval(refresh, 5000);

  window.addEventListener('load', function () {
    if (window.orlavoUi) {
      window.orlavoUi.ready();
    }
  }, { once: true });
})();
</script>
</body>
</html>
"""

REPORT_CONTROLS = """
  <div class="card" id="report-controls">
    <p>
      <button id="attach-screenshot" type="button">Attach a screenshot</button>
      <button id="microphone-status" type="button">Microphone status</button>
      <button id="microphone-request" type="button">Ask for the microphone</button>
    </p>
    <div>Screenshot: <span id="screenshot-state">none</span></div>
    <img id="screenshot" alt="" style="display: none; max-width: 100%; margin-top: 8px; border: 1px solid #c8ccd4">
    <div>Microphone: <span id="microphone-state">not asked</span></div>
  </div>
"""

REPORT_SCRIPT = """<script>
(function () {
  'use strict';
  var system = window.orlavoSystem;
  var shotState = document.getElementById('screenshot-state');
  var shot = document.getElementById('screenshot');
  var micState = document.getElementById('microphone-state');

  function failed(target) {
    return function (error) {
      target.textContent = 'error: ' + (error && error.message ? error.message : String(error));
    };
  }

  document.getElementById('attach-screenshot').addEventListener('click', function () {
    if (!system) { shotState.textContent = 'not available'; return; }
    shotState.textContent = 'taking…';
    system.captureScreenshot().then(function (dataUrl) {
      shot.onload = function () {
        shotState.textContent = shot.naturalWidth + ' x ' + shot.naturalHeight + ' pixels, ' +
          Math.round((dataUrl.length - 22) * 3 / 4 / 1024) + ' KiB';
      };
      shot.src = dataUrl;
      shot.style.display = 'block';
    }, failed(shotState));
  });
  document.getElementById('microphone-status').addEventListener('click', function () {
    if (!system) { micState.textContent = 'not available'; return; }
    system.permissionStatus('microphone').then(function (status) {
      micState.textContent = String(status);
    }, failed(micState));
  });
  document.getElementById('microphone-request').addEventListener('click', function () {
    if (!system) { micState.textContent = 'not available'; return; }
    system.requestPermission('microphone').then(function (result) {
      micState.textContent = result.status + (result.opened ? ' (settings opened)' : '');
    }, failed(micState));
  });
})();
</script>
"""


def with_report_controls(page):
    """The main page with the screenshot and microphone controls of the problem report."""
    page = page.replace("</main>", REPORT_CONTROLS + "</main>", 1)
    return page.replace("</body>", REPORT_SCRIPT + "</body>", 1)


MAIN_PAGE = with_report_controls(MAIN_PAGE)

OVERLAY_PAGE = """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Captions</title>
<style>
  /* The window is transparent: only the rounded panel is painted, the margin around it shows the desktop. */
  html, body { margin: 0; height: 100%; background: transparent; color: #f2f4f7;
               font: 16px/1.45 system-ui, sans-serif; overflow: hidden; }
  #panel { position: absolute; inset: 12px; display: flex; flex-direction: column; border-radius: 14px;
           background: rgba(17, 20, 28, .92); overflow: hidden; }
  /* In the narrow panel shape the buttons wrap onto more lines instead of leaving the window. */
  #bar { display: flex; flex-wrap: wrap; align-items: center; gap: 6px; padding: 6px 10px;
         background: rgba(255, 255, 255, .06); cursor: move; user-select: none; }
  #bar .title { flex: 1; font-size: 13px; color: #98a2b3; }
  #bar button { flex: none; font: inherit; font-size: 12px; color: #f2f4f7; background: transparent;
                border: 1px solid #475467; border-radius: 5px; padding: 2px 8px; cursor: pointer; }
  #bar button[aria-pressed="true"] { background: #475467; }
  #caps { flex: 1; padding: 10px 14px; overflow: hidden; }
  #caps p { margin: 0 0 6px; }
  #caps .translation { color: #98a2b3; }
  #note { font-size: 12px; color: #f97066; padding: 0 14px 6px; min-height: 1em; }
</style>
</head>
<body>
<div id="panel">
  <div id="bar" data-drag>
    <span class="title">Captions (sample)</span>
    <button class="shape" data-shape="tira" type="button">Strip</button>
    <button class="shape" data-shape="ventana" type="button">Window</button>
    <button class="shape" data-shape="panel" type="button">Panel</button>
    <button id="pin" type="button" aria-pressed="true">Pinned</button>
    <button id="open-app" type="button">Open app</button>
    <button id="finish" type="button">Finish</button>
    <button id="close" type="button">Close</button>
    <button id="menu" type="button" aria-label="More options">&#8942;</button>
  </div>
  <div id="caps"></div>
  <div id="note"></div>
</div>
<script>
(function () {
  'use strict';
  var samples = [
    ['Buenos días a todos, empezamos con el resumen de la semana.', 'Good morning everyone, let us start with the weekly summary.'],
    ['El lanzamiento se mueve al jueves.', 'The launch moves to Thursday.'],
    ['¿Alguien tiene preguntas antes de seguir?', 'Does anyone have questions before we go on?'],
  ];
  var caps = document.getElementById('caps');
  var note = document.getElementById('note');
  var pin = document.getElementById('pin');
  var next = 0;

  function show() {
    var pair = samples[next % samples.length];
    next += 1;
    var said = document.createElement('p');
    said.textContent = pair[0];
    var translated = document.createElement('p');
    translated.className = 'translation';
    translated.textContent = pair[1];
    caps.appendChild(said);
    caps.appendChild(translated);
    while (caps.childElementCount > 6) {
      caps.removeChild(caps.firstElementChild);
    }
  }

  // What the application answered, shown under the captions when it is an error.
  function report(promise) {
    note.textContent = '';
    return Promise.resolve(promise).catch(function (error) {
      note.textContent = String(error && error.message ? error.message : error);
    });
  }

  Array.prototype.forEach.call(document.querySelectorAll('button.shape'), function (button) {
    button.addEventListener('click', function () {
      if (window.orlavo) {
        report(window.orlavo.setOverlayShape(button.getAttribute('data-shape')));
      }
    });
  });
  pin.addEventListener('click', function () {
    if (!window.orlavo) {
      return;
    }
    var wanted = pin.getAttribute('aria-pressed') !== 'true';
    report(window.orlavo.setOverlayPinned(wanted).then(function (pinned) {
      pin.setAttribute('aria-pressed', pinned === true ? 'true' : 'false');
      pin.textContent = pinned === true ? 'Pinned' : 'Pin';
    }));
  });
  document.getElementById('open-app').addEventListener('click', function () {
    if (window.orlavo) {
      report(window.orlavo.openApp());
    }
  });
  document.getElementById('finish').addEventListener('click', function () {
    if (window.orlavo) {
      report(window.orlavo.finishMeeting());
    }
  });
  document.getElementById('close').addEventListener('click', function () {
    if (window.orlavoOverlay) {
      window.orlavoOverlay.close();
    }
  });
  // The pop-up menu opens under the button, its right edge at the button's; each choice comes back as an event.
  var menuState = { lang: 'en', scale: 100, theme: 'dark', reading: 'both', shape: 'ventana', paused: false,
                    canPause: true, micOn: true, micAvailable: true, frozen: false, canMark: true, canRecap: true,
                    light: false, canPin: true, pinned: true };
  document.getElementById('menu').addEventListener('click', function (event) {
    if (!window.orlavo) {
      return;
    }
    var box = event.currentTarget.getBoundingClientRect();
    menuState.keyboard = event.detail === 0;
    report(window.orlavo.openOverlayMenu(menuState, box.right, box.bottom, box.top));
  });
  if (window.orlavo) {
    window.orlavo.onOverlayMenu(function (action) {
      note.textContent = 'Menu: ' + action;
      if (action === 'text-bigger' || action === 'text-smaller') {
        var steps = [85, 100, 115, 130, 150];
        var at = steps.indexOf(menuState.scale);
        menuState.scale = steps[Math.max(0, Math.min(steps.length - 1, at + (action === 'text-bigger' ? 1 : -1)))];
      } else if (action === 'theme') {
        menuState.light = !menuState.light;
      } else if (action.indexOf('shape-') === 0) {
        menuState.shape = action.slice(6);
        report(window.orlavo.setOverlayShape(menuState.shape));
      }
    });
  }

  show();
  setInterval(show, 3000);
})();
</script>
</body>
</html>
"""


# Two sample accounts the main page can switch between (the application restarts the service for each).
SAMPLE_ACCOUNTS = (
    ("Sample account A", "6f1c3a52-0000-4000-8000-00000000000a"),
    ("Sample account B", "6f1c3a52-0000-4000-8000-00000000000b"),
)

ACCOUNT_CARD = """
  <div class="card" id="account-card">
    <div>Account: <span id="account">%(account)s</span></div>
    <p>%(buttons)s<button type="button" data-account="">Sign out</button></p>
    <div id="account-note"></div>
  </div>
  <script>
  (function () {
    'use strict';
    var note = document.getElementById('account-note');
    Array.prototype.forEach.call(document.querySelectorAll('#account-card button'), function (button) {
      button.addEventListener('click', function () {
        if (!window.orlavoAuth || typeof window.orlavoAuth.bind !== 'function') {
          note.textContent = 'Switching accounts needs the application.';
          return;
        }
        var wanted = button.getAttribute('data-account') || null;
        note.textContent = 'Switching…';
        // The service restarts on the same port for the new account: the reloaded page shows it.
        window.orlavoAuth.bind(wanted).then(function () {
          window.location.reload();
        }, function (error) {
          note.textContent = String(error && error.message ? error.message : error);
        });
      });
    });
  })();
  </script>
"""


def html_text(text):
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace('"', "&quot;")


def main_page_with_account(account):
    """The main page with a card naming the account the service was started for (ORLAVO_USER_ID) and buttons
    that bind a sample account, or none, through the application."""
    buttons = "".join('<button type="button" data-account="%s">%s</button>' % (html_text(account_id), html_text(name))
                      for name, account_id in SAMPLE_ACCOUNTS)
    card = ACCOUNT_CARD % {"account": html_text(account) if account else "signed out", "buttons": buttons}
    return MAIN_PAGE.replace("</main>", card + "</main>", 1)


def say(text):
    """One line on standard output, which the application reads; a closed output is not an error here."""
    try:
        print(text, flush=True)
    except (OSError, ValueError):
        pass


SCRIPT_FOLDER = os.path.dirname(os.path.abspath(__file__))
SCRIPT_FILE = os.path.join(SCRIPT_FOLDER, "scripted-answers.json")
SCRIPT_LOG = os.path.join(SCRIPT_FOLDER, "scripted-requests.log")
SCRIPT_LOCK = threading.Lock()
HANG_LIMIT_SECONDS = 600


def read_script():
    try:
        with open(SCRIPT_FILE, "rb") as stream:
            return json.loads(stream.read().decode("utf-8"))
    except (OSError, ValueError):
        return None


def still_hangs(path):
    script = read_script()
    answer = script.get(path) if isinstance(script, dict) else None
    return isinstance(answer, dict) and answer.get("fail") == "hang"


def scripted_answer(method, path):
    """The scripted answer for the path, or None. Logs the request while scripting is on."""
    script = read_script()
    if script is None:
        return None
    with SCRIPT_LOCK:
        with open(SCRIPT_LOG, "a", encoding="utf-8") as log:
            log.write("%s %s\n" % (method, path))
    answer = script.get(path) if isinstance(script, dict) else None
    return answer if isinstance(answer, dict) else None


def send_scripted(handler, path, answer):
    """Answers (or fails to answer) as scripted."""
    fail = answer.get("fail")
    if fail == "close":
        handler.close_connection = True
        return
    if fail == "hang":
        handler.connection.settimeout(0.2)
        deadline = time.monotonic() + HANG_LIMIT_SECONDS
        while time.monotonic() < deadline and still_hangs(path):
            try:
                if not handler.connection.recv(1):
                    break  # the client has gone
            except TimeoutError:
                continue
            except OSError:
                break
        handler.close_connection = True
        return
    status = int(answer.get("status", 200))
    if "json" in answer:
        handler.send_json(status, answer["json"])
    elif "body_bytes" in answer:
        handler.send_bytes(status, "application/json", b"x" * int(answer["body_bytes"]))
    else:
        handler.send_bytes(status, "application/json", str(answer.get("body", "")).encode("utf-8"))


# ---- the stand-in identity provider ------------------------------------------------------------------
#
# The cloud authentication service's authorize endpoint played locally, so that a sign-in can run end to end
# without the cloud ("cloud-config.json" beside this file names this server as the cloud).
#
#   GET /auth/v1/authorize?provider=...&redirect_to=...   a page that asks to allow or deny the sign-in
#   GET /auth/v1/stand-in/decide?redirect_to=...&decision=allow|deny
#                                                         302 to redirect_to with "code" (a fresh random
#                                                         value) or "error=access_denied" added
#
# redirect_to must be the application's loopback callback (http, host 127.0.0.1, path /auth/callback);
# anything else is refused with 400, so that the page is no open redirect. The main page gets a sign-in
# panel that starts the application's sign-in against this provider.

AUTHORIZE_PATH = "/auth/v1/authorize"
DECIDE_PATH = "/auth/v1/stand-in/decide"
PROVIDERS = ("google", "apple")


def idp_handles(path):
    return path in (AUTHORIZE_PATH, DECIDE_PATH)


def idp_loopback_callback(target):
    """The target when it is the application's loopback callback, else None."""
    try:
        parts = urllib.parse.urlsplit(target)
        port = parts.port
    except ValueError:
        return None
    if parts.scheme != "http" or parts.hostname != "127.0.0.1" or port is None or parts.path != "/auth/callback":
        return None
    if parts.fragment or parts.username is not None:
        return None
    return target


def idp_with_query(target, key, value):
    parts = urllib.parse.urlsplit(target)
    extra = urllib.parse.urlencode({key: value})
    query = parts.query + "&" + extra if parts.query else extra
    return urllib.parse.urlunsplit((parts.scheme, parts.netloc, parts.path, query, ""))


def idp_single(query, key):
    values = query.get(key, [])
    return values[0] if len(values) == 1 else None


def idp_authorize_page(provider, target):
    def decide(decision):
        return DECIDE_PATH + "?" + urllib.parse.urlencode({"redirect_to": target, "decision": decision})

    return """<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Sign in (stand-in)</title>
<style>
  body { font: 15px/1.5 system-ui, sans-serif; margin: 0; background: #f5f6f8; color: #1d2330; }
  main { max-width: 480px; margin: 64px auto; padding: 24px; background: #fff; border-radius: 10px;
         border: 1px solid #e4e7ec; }
  a { display: inline-block; padding: 6px 14px; margin-right: 8px; border-radius: 6px; border: 1px solid #c8ccd4;
      color: inherit; text-decoration: none; }
  a#allow { background: #1d2330; color: #fff; }
</style>
</head>
<body>
<main>
  <h1>Sign in with %s</h1>
  <p>Stand-in identity provider: no account is checked. Allowing sends the browser back to Orlavo with a
  one-time code.</p>
  <p><a id="allow" href="%s">Allow</a><a id="deny" href="%s">Deny</a></p>
</main>
</body>
</html>
""" % (html.escape(provider), html.escape(decide("allow")), html.escape(decide("deny")))


def idp_answer(path, raw_query):
    """(status, headers, body) for a path that idp_handles() accepts."""
    query = urllib.parse.parse_qs(raw_query, keep_blank_values=True)
    target = idp_loopback_callback(idp_single(query, "redirect_to") or "")
    if target is None:
        return 400, {"Content-Type": "text/plain; charset=utf-8"}, b"redirect_to is not the loopback callback\n"
    if path == AUTHORIZE_PATH:
        provider = idp_single(query, "provider")
        if provider not in PROVIDERS:
            return 400, {"Content-Type": "text/plain; charset=utf-8"}, b"unknown provider\n"
        return 200, {"Content-Type": "text/html; charset=utf-8"}, idp_authorize_page(provider, target).encode()
    decision = idp_single(query, "decision")
    if decision == "allow":
        location = idp_with_query(target, "code", secrets.token_urlsafe(24))
    elif decision == "deny":
        location = idp_with_query(target, "error", "access_denied")
    else:
        return 400, {"Content-Type": "text/plain; charset=utf-8"}, b"decision is allow or deny\n"
    return 302, {"Location": location}, b""


SIGN_IN_PANEL = """  <div class="card">
    <div>Account: <span id="sign-in-state">signed out</span></div>
    <p>
      <button id="sign-in" type="button">Sign in</button>
      <button id="sign-in-cancel" type="button">Cancel sign-in</button>
    </p>
  </div>
  <script>
  (function () {
    'use strict';
    var state = document.getElementById('sign-in-state');
    var auth = window.orlavoAuth && typeof window.orlavoAuth.openOAuth === 'function' ? window.orlavoAuth : null;
    function hex(bytes) {
      return Array.prototype.map.call(bytes, function (b) { return ('0' + b.toString(16)).slice(-2); }).join('');
    }
    document.getElementById('sign-in').addEventListener('click', function () {
      if (!auth) { state.textContent = 'outside the application'; return; }
      auth.oauthRedirectUrl().then(function (redirect) {
        var nonce = hex(crypto.getRandomValues(new Uint8Array(16)));
        var link = location.origin + '/auth/v1/authorize?provider=google&redirect_to=' +
          encodeURIComponent(redirect + '?nonce=' + nonce);
        state.textContent = 'waiting for the browser';
        return auth.openOAuth(link);
      }).catch(function (error) { state.textContent = String(error); });
    });
    document.getElementById('sign-in-cancel').addEventListener('click', function () {
      if (auth) auth.cancelOAuth().then(function () { state.textContent = 'cancelled'; });
    });
    if (auth && typeof auth.onOAuthCallback === 'function') {
      auth.onOAuthCallback(function (result) {
        state.textContent = result.code ? 'code received (' + result.code.length + ' characters)'
                                        : 'not signed in: ' + result.error;
      });
    }
  })();
  </script>
"""


def idp_with_sign_in_panel(page):
    """The main page with the sign-in panel at the end of its main element."""
    return page.replace("</main>", SIGN_IN_PANEL + "</main>", 1)


def make_handler(token, instance, sessions):
    class Handler(http.server.BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "OrlavoStandIn/1"

        def log_message(self, *args):
            pass

        def send_bytes(self, status, content_type, data):
            self.send_response(status)
            self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)
            self.close_connection = True

        def send_json(self, status, value):
            self.send_bytes(status, "application/json", json.dumps(value, separators=(",", ":")).encode())

        def read_body(self):
            try:
                length = int(self.headers.get("Content-Length") or 0)
            except ValueError:
                return None, False
            if length < 0 or length > 1 << 20:
                return None, False
            data = self.rfile.read(length) if length else b""
            if not data.strip():
                return None, True
            try:
                return json.loads(data.decode("utf-8")), True
            except (UnicodeDecodeError, ValueError):
                return None, False

        def authorised(self):
            offered = self.headers.get("X-OV-Token", "")
            # No token configured means no caller can be trusted.
            return bool(token) and hmac.compare_digest(offered.encode(), token.encode())

        def api(self, method):
            if not self.authorised():
                self.send_json(401, {"error": "unauthorized"})
                return
            path = self.path.split("?", 1)[0]
            scripted = scripted_answer(method, path)
            if scripted is not None:
                send_scripted(self, path, scripted)
                return
            if path == "/api/status":
                if method != "GET":
                    self.send_json(405, {"error": "method not allowed"})
                    return
                current = sessions.status()
                self.send_json(200, {
                    "instance": instance,
                    "active": current is not None,
                    "started_at": current["started_at"] if current else None,
                })
            elif path == "/api/sessions":
                if method != "POST":
                    self.send_json(405, {"error": "method not allowed"})
                    return
                body, ok = self.read_body()
                if not ok or (body is not None and not isinstance(body, dict)):
                    self.send_json(400, {"error": "the body is not a JSON object"})
                    return
                started = sessions.start((body or {}).get("metadata"))
                if started is None:
                    self.send_json(409, {"error": "a session is already active"})
                    return
                say("Session %s started" % started["id"])
                self.send_json(201, {"id": started["id"], "started_at": started["started_at"]})
            elif path == "/api/sessions/current/stop":
                if method != "POST":
                    self.send_json(405, {"error": "method not allowed"})
                    return
                finished = sessions.stop()
                if finished is None:
                    self.send_json(409, {"error": "no session is active"})
                    return
                say("Session %s finished" % finished["id"])
                self.send_json(200, {"id": finished["id"]})
            else:
                self.send_json(404, {"error": "not found"})

        def do_GET(self):
            path = self.path.split("?", 1)[0]
            if path.startswith("/api/"):
                self.api("GET")
            elif idp_handles(path):
                self.send_identity_provider(path)
            elif path in ("/", "/index.html"):
                page = main_page_with_account(os.environ.get("ORLAVO_USER_ID", ""))
                self.send_bytes(200, "text/html; charset=utf-8", idp_with_sign_in_panel(page).encode())
            elif path == "/overlay.html":
                self.send_bytes(200, "text/html; charset=utf-8", OVERLAY_PAGE.encode())
            else:
                self.send_bytes(404, "text/plain; charset=utf-8", b"not found\n")

        def send_identity_provider(self, path):
            query = self.path.split("?", 1)[1] if "?" in self.path else ""
            status, headers, data = idp_answer(path, query)
            self.send_response(status)
            for name, value in headers.items():
                self.send_header(name, value)
            self.send_header("Content-Length", str(len(data)))
            self.send_header("Cache-Control", "no-store")
            self.send_header("Connection", "close")
            self.end_headers()
            if self.command != "HEAD":
                self.wfile.write(data)
            self.close_connection = True

        def do_HEAD(self):
            self.do_GET()

        def do_POST(self):
            path = self.path.split("?", 1)[0]
            if path.startswith("/api/"):
                self.api("POST")
            else:
                self.send_bytes(404, "text/plain; charset=utf-8", b"not found\n")

    return Handler


def wait_for_stdin_to_close():
    stream = sys.stdin.buffer if sys.stdin is not None else None
    if stream is None:
        return
    try:
        while stream.read(4096):
            pass
    except OSError:
        pass


def main():
    port = read_port("CONTROL_PORT", True)
    read_port("WS_PORT", False)
    token = os.environ.get("OV_LOCAL_TOKEN", "")
    instance = os.environ.get("ORLAVO_INSTANCE", "")

    server = http.server.ThreadingHTTPServer(("127.0.0.1", port), make_handler(token, instance, Sessions()))
    server.daemon_threads = True
    serving = threading.Thread(target=server.serve_forever, name="control-server", daemon=True)
    serving.start()
    print("Control server on http://127.0.0.1:%d" % port, flush=True)

    wait_for_stdin_to_close()
    server.shutdown()
    server.server_close()


if __name__ == "__main__":
    try:
        main()
    except OSError as error:
        sys.exit("server.py: %s" % error)
