// The page's services for the C++ side (web_platform.h): canvas, title, Web Audio, localStorage,
// the input queue and files offered to the player. The page itself (page.js) sets up
// Module.karvold before the game starts.
mergeInto(LibraryManager.library, {
  webPresent: function (rgba, width, height) {
    Module.karvold.present(HEAPU8.subarray(rgba, rgba + width * height * 4), width, height);
  },
  webPresentStrip: function (rgba, width, height, x, y, fontScale) {
    Module.karvold.presentStrip(rgba ? HEAPU8.subarray(rgba, rgba + width * height * 4) : null,
      width, height, x, y, fontScale);
  },
  webSetStatus: function (text) {
    Module.karvold.setStatus(UTF8ToString(text));
  },
  webPadPressed: function () {
    Module.karvold.padPressed();
  },
  webSetTitle: function (text) {
    Module.karvold.setTitle(UTF8ToString(text));
  },
  webLoadCue: function (cue, bytes, length) {
    Module.karvold.loadCue(cue, HEAPU8.slice(bytes, bytes + length));
  },
  webPlayCue: function (cue) {
    Module.karvold.playCue(cue);
  },
  webSetMuted: function (muted) {
    Module.karvold.setMuted(muted !== 0);
  },
  webReadHiScore: function (bytes) {
    var stored = Module.karvold.readHiScore();
    if (stored === null) return 0;
    for (var i = 0; i < 4; i++) HEAPU8[bytes + i] = stored[i];
    return 4;
  },
  webReadKeys: function (name, out, size) {
    var text = Module.karvold.readKeys(UTF8ToString(name));
    if (text === null) return 0;
    stringToUTF8(text, out, size);
    return 1;
  },
  webStoreHiScore: function (value) {
    Module.karvold.storeHiScore(value);
  },
  webNextEvent: function (name, nameSize, down, flags) {
    var event = Module.karvold.events.shift();
    if (event === undefined) return 0;
    stringToUTF8(event.name || '', name, nameSize);
    HEAP32[down >> 2] = event.down ? 1 : 0;
    HEAP32[flags >> 2] = event.flags || 0;
    return event.kind;
  },
  webOfferFile: function (name, text, length) {
    Module.karvold.offerFile(UTF8ToString(name), HEAPU8.slice(text, text + length));
  },
  webTraceTick: function (caption) {
    Module.karvold.traceTick(UTF8ToString(caption));
  },
  webReplayEnded: function (caption, message) {
    Module.karvold.replayEnded(UTF8ToString(caption), message ? UTF8ToString(message) : null);
  },
  // The page's files: a folder in memory (Emscripten's MEMFS) that the game reads and writes as
  // the window game does its own, each file kept in localStorage under "karvold.file.NAME" (NAME
  // its path in the folder, "recordings/3.rec") as base64. The high score is not among them: it
  // stays under "karvold.hiscore", written by webStoreHiScore only.
  $pageFiles: { folder: '', kept: {}, arrived: 0, full: false },
  $pageFileKey: function (name) { return 'karvold.file.' + name; },
  $pageFileBase64__deps: [],
  $pageFileBase64: function (bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  },
  // The names the folder holds now: the recordings first, so that a table is never kept before
  // the recordings it names.
  $pageFileNames__deps: ['$FS', '$pageFiles'],
  $pageFileNames: function () {
    var names = [];
    var list = function (sub) {
      var entries;
      try { entries = FS.readdir(pageFiles.folder + sub); } catch (e) { return; }
      for (var i = 0; i < entries.length; i++) {
        var name = entries[i];
        if (name === '.' || name === '..' || (sub === '' && name === 'karv_s.dat')) continue;
        var mode = FS.lstat(pageFiles.folder + sub + name).mode;
        if (FS.isDir(mode) && sub === '') list(name + '/');
        else if (FS.isFile(mode)) names.push(sub + name);
      }
    };
    list('recordings/');
    list('');
    return names.filter(function (n, i) { return names.indexOf(n) === i; });
  },
  // Writes name's bytes into the folder from what another tab (or an earlier visit) stored;
  // null removes it. Returns 0 for a value that is not base64.
  $pageFilePut__deps: ['$FS', '$pageFiles'],
  $pageFilePut: function (name, value) {
    var path = pageFiles.folder + name;
    if (name.indexOf('..') >= 0 || name.charAt(0) === '/') return 0;
    if (value === null) {
      try { FS.unlink(path); } catch (e) { /* gone already */ }
      delete pageFiles.kept[name];
      return 1;
    }
    var raw;
    try { raw = atob(value); } catch (e) { return 0; }
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    if (name.indexOf('/') > 0) {
      try { FS.mkdir(pageFiles.folder + name.substr(0, name.indexOf('/'))); } catch (e) { /* there */ }
    }
    try { FS.writeFile(path, bytes); } catch (e) { return 0; }
    var node = FS.lookupPath(path).node;
    pageFiles.kept[name] = { node: node, time: node.timestamp };
    return 1;
  },
  webOpenFiles__deps: ['$FS', '$pageFiles', '$pageFileKey', '$pageFilePut'],
  webOpenFiles: function (folder) {
    pageFiles.folder = UTF8ToString(folder) + '/';
    try { FS.mkdir(UTF8ToString(folder)); } catch (e) { /* there */ }
    // The high score's four bytes as the window's karv_s.dat holds them.
    var stored = Module.karvold.readHiScore();
    if (stored !== null) FS.writeFile(pageFiles.folder + 'karv_s.dat', new Uint8Array(stored));
    var prefix = pageFileKey('');
    try {
      for (var i = 0; i < localStorage.length; i++) {
        var key = localStorage.key(i);
        if (key.indexOf(prefix) === 0 && !pageFilePut(key.substr(prefix.length), localStorage.getItem(key))) {
          Module.karvold.say('karvold: the stored ' + key.substr(prefix.length) + ' is not a file and is left out');
        }
      }
    } catch (e) {
      Module.karvold.say('karvold: the browser keeps no files for this page: ' + e.message);
    }
    // Another tab's changes come in as storage events.
    window.addEventListener('storage', function (event) {
      if (event.key === null) return;
      if (event.key.indexOf(prefix) === 0) {
        var name = event.key.substr(prefix.length);
        if (pageFilePut(name, event.newValue)) {
          pageFiles.arrived |= name === 'karvold.cfg' ? 2 : 1;
          Module.karvold.wake();
        }
      }
    });
  },
  // Keeps in localStorage every file of the folder that changed since it was last kept, and
  // forgets the files removed. Returns 0 when one could not be kept (the browser's storage is
  // full or off), after saying so once.
  webSyncFiles__deps: ['$FS', '$pageFiles', '$pageFileKey', '$pageFileNames', '$pageFileBase64'],
  webSyncFiles: function () {
    if (pageFiles.folder === '') return 1;
    var names = pageFileNames();
    var ok = 1;
    for (var i = 0; i < names.length; i++) {
      var name = names[i];
      var node = FS.lookupPath(pageFiles.folder + name).node;
      var kept = pageFiles.kept[name];
      if (kept && kept.node === node && kept.time === node.timestamp) continue;
      try {
        localStorage.setItem(pageFileKey(name), pageFileBase64(FS.readFile(pageFiles.folder + name)));
        pageFiles.kept[name] = { node: node, time: node.timestamp };
      } catch (e) {
        ok = 0;
        if (!pageFiles.full) {
          pageFiles.full = true;
          Module.karvold.say('karvold: ' + name + ' cannot be kept in the browser: ' + e.message);
        }
      }
    }
    for (var gone in pageFiles.kept) {
      if (names.indexOf(gone) >= 0) continue;
      try { localStorage.removeItem(pageFileKey(gone)); } catch (e) { /* kept as it was */ }
      delete pageFiles.kept[gone];
    }
    return ok;
  },
  // What another tab changed since the last call: 1 the table or its recordings, 2 the
  // settings.
  webFilesArrived__deps: ['$pageFiles'],
  webFilesArrived: function () {
    var arrived = pageFiles.arrived;
    pageFiles.arrived = 0;
    return arrived;
  },
  webSetVolume: function (volume) {
    Module.karvold.setVolume(volume / 100);
  },
  webSetScaling: function (fill) {
    Module.karvold.setScaling(fill !== 0);
  },
  webSendToWorld: function (initials, text, length) {
    if (Module.karvold.sendToWorld) {
      Module.karvold.sendToWorld(UTF8ToString(initials), HEAPU8.slice(text, text + length));
    }
  },
  webTakeWorldNotice: function (out, size) {
    var text = Module.karvold.takeWorldNotice ? Module.karvold.takeWorldNotice() : null;
    if (text === null) return 0;
    stringToUTF8(text, out, size);
    return 1;
  },
  webSay: function (text) {
    Module.karvold.say(UTF8ToString(text));
  },
});
