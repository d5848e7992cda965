// The world table, when the page is served by a karvold-server: the page asks the health check on
// its own origin at start and, where one answers, shows the option to send games (off until the
// player turns it on) and the world board. A game ended with initials is queued in localStorage,
// sent, and kept there while the server is away, to be sent at the next start. Nothing is ever
// sent to another origin: every address here is relative to the page's own.
(function () {
  'use strict';
  var SEND_KEY = 'karvold.world.send';
  var QUEUE_KEY = 'karvold.world.queue';
  // Games kept while the server is away; past this a game is not queued (the notice says so).
  var QUEUE_MAX = 16;
  var BOARD_SIZE = 10;

  var served = false;     // a karvold-server answered the health check
  var sending = false;    // a submission is under way
  var boardSpeed = 100;   // the board shows the speed of the last game sent (100 at first)
  var notices = [];

  function get(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }
  function set(key, value) {
    try { localStorage.setItem(key, value); return true; } catch (e) { return false; }
  }
  function sendingOn() { return get(SEND_KEY) === '1'; }

  // The queue as stored: an array of {initials, recording}; anything else reads as empty.
  function readQueue() {
    var list;
    try { list = JSON.parse(get(QUEUE_KEY) || '[]'); } catch (e) { return []; }
    if (!Array.isArray(list)) return [];
    return list.filter(function (g) {
      return g && typeof g.initials === 'string' && typeof g.recording === 'string';
    });
  }
  function writeQueue(list) {
    if (list.length === 0) {
      try { localStorage.removeItem(QUEUE_KEY); return true; } catch (e) { return false; }
    }
    return set(QUEUE_KEY, JSON.stringify(list));
  }

  // A notice goes to the shell once the game runs (until then it waits here).
  function notice(text) {
    notices.push(text);
    deliver();
  }
  function deliver() {
    if (notices.length === 0) return;
    if (karvold.firstFrameAt === null || !Module._webWorldNotices) {
      setTimeout(deliver, 250);
      return;
    }
    Module._webWorldNotices();
    if (karvold.wake) karvold.wake();
  }

  // The server's word for the initials: a space is '_', anything but A-Z '?'.
  function serverInitials(initials) {
    var out = '';
    for (var i = 0; i < initials.length && out.length < 3; i++) {
      var c = initials[i];
      out += c >= 'A' && c <= 'Z' ? c : (c === ' ' || c === '_') ? '_' : '?';
    }
    return out || '???';
  }

  // The notice an answer gives, in the window's words.
  function answerNotice(answer) {
    if (answer && answer.state === 'verified' && Number.isInteger(answer.rank)) {
      return 'WORLD RANK ' + answer.rank;
    }
    if (answer && typeof answer.reason === 'string') {
      var reason = answer.reason.split(':')[0].toUpperCase().slice(0, 60);
      return 'WORLD: REJECTED - ' + reason;
    }
    return 'WORLD: SENT';
  }

  function speedOf(recording) {
    var m = /^# speed (\d+)$/m.exec(recording.slice(0, 512));
    return m ? Number(m[1]) : 100;
  }

  // Sends the oldest queued game, then the next, until the queue is empty or the server is away.
  function sendQueued() {
    if (sending || !served || !sendingOn()) return;
    var queue = readQueue();
    if (queue.length === 0) return;
    var game = queue[0];
    sending = true;
    var done = function (remove, text) {
      sending = false;
      if (text) notice(text);
      if (!remove) return;
      // Another tab may have changed the queue meanwhile: drop this game only.
      var now = readQueue();
      var at = now.findIndex(function (g) {
        return g.initials === game.initials && g.recording === game.recording;
      });
      if (at >= 0) now.splice(at, 1);
      writeQueue(now);
      boardSpeed = speedOf(game.recording);
      showBoard();
      sendQueued();
    };
    fetch('/api/v1/games?initials=' + encodeURIComponent(serverInitials(game.initials)), {
      method: 'POST', body: game.recording, headers: { 'Content-Type': 'text/plain' },
      cache: 'no-store', credentials: 'same-origin',
    }).then(function (response) {
      if (response.status === 429 || response.status >= 500) {
        done(false, 'WORLD: OFFLINE - THE GAME IS KEPT');
        return;
      }
      if (response.status === 200 || response.status === 201) {
        return response.json().then(function (answer) { done(true, answerNotice(answer)); },
          function () { done(true, 'WORLD: SENT'); });
      }
      // Refused for good (a bad request, too large): never sent again. The game stays on the
      // page's own table with its recording.
      done(true, 'WORLD: REFUSED (' + response.status + ')');
    }, function () {
      done(false, 'WORLD: OFFLINE - THE GAME IS KEPT');
    });
  }

  // The world board: the best of the board's speed, each with its "watch" link.
  function showBoard() {
    var panel = document.getElementById('world');
    if (!panel || !served) return;
    fetch('/api/v1/top?speed=' + boardSpeed + '&limit=' + BOARD_SIZE, { cache: 'no-store' })
      .then(function (response) {
        if (!response.ok) throw new Error(String(response.status));
        return response.json();
      })
      .then(function (top) {
        var list = document.getElementById('world-board');
        var games = top && Array.isArray(top.games) ? top.games : [];
        document.getElementById('world-speed').textContent = String(boardSpeed);
        list.replaceChildren();
        games.forEach(function (g) {
          if (!g || !Number.isInteger(g.id)) return;
          var row = document.createElement('li');
          row.dataset.id = String(g.id);
          row.textContent = [g.rank, String(g.initials || '???'), 'SCORE ' + g.score,
            'LEVEL ' + g.level].join('  ') + '  ';
          var watch = document.createElement('a');
          watch.textContent = 'watch';
          watch.href = '?replay=/games/' + g.id + '.rec';
          row.appendChild(watch);
          list.appendChild(row);
        });
        document.getElementById('world-empty').hidden = games.length > 0;
      })
      .catch(function () {});
  }

  var karvold = window.karvold;
  if (!karvold) return;

  // A game ended with initials (from the C++ side): queued, then sent.
  karvold.sendToWorld = function (initials, bytes) {
    if (!sendingOn()) return;
    var recording = new TextDecoder('latin1').decode(bytes);
    var queue = readQueue();
    if (queue.length >= QUEUE_MAX) {
      notice('WORLD: QUEUE FULL - NOT SENT');
      return;
    }
    queue.push({ initials: initials, recording: recording });
    if (!writeQueue(queue)) {
      notice('WORLD: NOT SENT - NO ROOM TO KEEP IT');
      return;
    }
    if (!served) {
      notice('WORLD: OFFLINE - THE GAME IS KEPT');
      return;
    }
    sendQueued();
  };
  karvold.takeWorldNotice = function () { return notices.length ? notices.shift() : null; };

  // Only the page's own origin is asked; a page served by anything else shows nothing of this.
  fetch('/api/v1/health', { cache: 'no-store' }).then(function (response) {
    return response.json();
  }).then(function (health) {
    if (!health || typeof health.status !== 'string' || health.rules === undefined) return;
    served = true;
    var panel = document.getElementById('world');
    var box = document.getElementById('world-send');
    if (!panel || !box) return;
    box.checked = sendingOn();
    box.addEventListener('change', function () {
      set(SEND_KEY, box.checked ? '1' : '0');
      sendQueued();
    });
    panel.hidden = false;
    showBoard();
    sendQueued();
  }).catch(function () {});
})();
