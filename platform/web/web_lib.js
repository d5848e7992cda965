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
  webStoreKeys: function (name, text) {
    try {
      localStorage.setItem('karvold.keys.' + UTF8ToString(name), UTF8ToString(text));
      return 1;
    } catch (e) {
      return 0;
    }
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
