// The page around the game: the canvas at a whole-number scale, the keys, focus and visibility,
// the touch pad, fullscreen, the sounds, the stored high score, recordings in and out. The
// game's own side (web_lib.js, the C++) calls it through Module.karvold.
'use strict';
// The runtime (karvold.js, loaded after this file) takes what it needs from here.
var Module = { karvold: null };
(function () {
  const HISCORE_KEY = 'karvold.hiscore';
  const DROPPED_KEY = 'karvold.droppedReplay';
  const FILES = ['karv.bmp', 'karv_t.bmp', 'missile.wav', 'hit.wav', 'kill.wav', 'ouch.wav', 'win.wav', 'karv_demo.rec'];
  const EVENT_KEY = 1, EVENT_ACTIVE = 2, EVENT_SAVE = 3, EVENT_PAUSE = 4, EVENT_MUTE = 5;
  const EVENT_POINTER = 6, EVENT_EXPORT = 7;
  const KEY_REPEAT = 1, KEY_MODIFIED = 2;
  // The keys the page keeps from the browser (no scrolling, no button presses).
  const GAME_KEYS = new Set(['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown', ' ', 'Enter',
    'Backspace', 'Tab', 'Escape', 'F1', 'F2', 'F3', 'F4']);

  const params = new URLSearchParams(location.search);
  const root = document.documentElement;
  const canvas = document.getElementById('arena');
  const context = canvas.getContext('2d', { alpha: false });
  const pad = document.getElementById('pad');
  const message = document.getElementById('message');
  let image = null;
  let audio = null, gain = null, source = null, muted = false, volume = 1, fill = false;
  const cueBytes = [], cueBuffers = [];
  let active = false;

  function say(text) {
    message.textContent = text;
    console.log(text);
  }

  // The largest whole-number scale, in device pixels, at which the canvas fits the page.
  function fit() {
    const ratio = window.devicePixelRatio || 1;
    // In fullscreen the buttons and the message line are hidden (index.html's style).
    const fullscreen = document.fullscreenElement != null;
    const below = (fullscreen ? 0 : document.getElementById('bar').offsetHeight + message.offsetHeight + 32) +
      (pad.hidden ? 0 : pad.offsetHeight + 12);
    const width = window.innerWidth - (fullscreen ? 0 : 16);
    const height = window.innerHeight - below;
    const most = Math.min(width * ratio / canvas.width, height * ratio / canvas.height);
    const scale = fullscreen && fill ? Math.max(1, most) : Math.max(1, Math.floor(most));
    canvas.style.width = (canvas.width * scale / ratio) + 'px';
    canvas.style.height = (canvas.height * scale / ratio) + 'px';
    root.dataset.scale = String(scale);
  }

  // Uint8 hex of the four bytes, least significant first: the bytes of karv_s.dat.
  function parseStored(text) {
    if (typeof text !== 'string' || !/^[0-9a-f]{8}$/.test(text)) return null;
    const bytes = [];
    for (let i = 0; i < 4; i++) bytes.push(parseInt(text.substr(i * 2, 2), 16));
    return bytes;
  }
  function storedValue() {
    let bytes = null;
    try { bytes = parseStored(localStorage.getItem(HISCORE_KEY)); } catch (e) { bytes = null; }
    return bytes === null ? 0 : (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24);
  }

  function beep() {
    const tone = audio.createOscillator();
    tone.frequency.value = 880;
    tone.connect(gain);
    tone.start();
    tone.stop(audio.currentTime + 0.12);
    return tone;
  }

  function decode(cue) {
    if (!audio || cueBytes[cue] === undefined) return;
    audio.decodeAudioData(cueBytes[cue].slice().buffer).then(
      (buffer) => { cueBuffers[cue] = buffer; karvold.cuesDecoded++; },
      () => { cueBuffers[cue] = null; });
  }

  // Browsers start sound only after a gesture: the first key press or touch makes the context
  // and decodes the cues.
  function unlockAudio() {
    const Context = window.AudioContext || window.webkitAudioContext;
    if (audio || !Context) return;
    audio = new Context();
    gain = audio.createGain();
    gain.gain.value = muted ? 0 : volume;
    gain.connect(audio.destination);
    for (let cue = 0; cue < cueBytes.length; cue++) decode(cue);
  }

  const karvold = {
    events: [],
    cues: [],      // every cue started: {cue, sounded: 'cue' | 'beep' | 'none'}
    cuesDecoded: 0,
    trace: params.get('trace') === 'captions' ? [] : null,
    firstFrameAt: null,
    present(pixels, width, height) {
      if (canvas.width !== width || canvas.height !== height || image === null) {
        canvas.width = width;
        canvas.height = height;
        image = context.createImageData(width, height);
        fit();
      }
      image.data.set(pixels);
      context.putImageData(image, 0, 0);
      if (karvold.firstFrameAt === null) {
        karvold.firstFrameAt = performance.now();
        root.dataset.state = root.dataset.state || 'running';
      }
    },
    setTitle(text) { document.title = text; },
    loadCue(cue, bytes) {
      cueBytes[cue] = bytes;
      decode(cue);
    },
    playCue(cue) {
      let sounded = 'none';
      if (audio && !muted) {
        if (source) { try { source.stop(); } catch (e) { /* already over */ } }
        if (cueBuffers[cue]) {
          source = audio.createBufferSource();
          source.buffer = cueBuffers[cue];
          source.connect(gain);
          source.start();
          sounded = 'cue';
        } else {
          source = beep();
          sounded = 'beep';
        }
      }
      karvold.cues.push({ cue: cue, sounded: sounded });
    },
    setMuted(on) {
      muted = on;
      if (gain) gain.gain.value = on ? 0 : volume;
      if (on && source) { try { source.stop(); } catch (e) { /* already over */ } }
      document.getElementById('mute').textContent = on ? 'Unmute (M)' : 'Mute (M)';
    },
    volume: 1,     // the sound's volume now, 0..1 (the VOLUME option, - and =)
    setVolume(level) {
      volume = level;
      karvold.volume = level;
      if (gain) gain.gain.value = muted ? 0 : volume;
    },
    // Fullscreen at the screen's height (true) or at the largest whole scale.
    setScaling(on) {
      fill = on;
      fit();
    },
    readKeys(action) {
      try { return localStorage.getItem('karvold.keys.' + action); } catch (e) { return null; }
    },
    readHiScore() {
      try { return parseStored(localStorage.getItem(HISCORE_KEY)); } catch (e) { return null; }
    },
    // Never lower: what another tab stored meanwhile counts, and a broken or foreign value,
    // which reads as 0, is replaced only by a score above 0.
    storeHiScore(value) {
      if (value <= storedValue()) return;
      let text = '';
      for (let i = 0; i < 4; i++) text += ((value >>> (i * 8)) & 255).toString(16).padStart(2, '0');
      try { localStorage.setItem(HISCORE_KEY, text); } catch (e) {
        say('karvold: the high score cannot be stored here: ' + e.message);
      }
    },
    offerFile(name, bytes) {
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
      link.download = name;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    },
    traceTick(caption) { if (karvold.trace) karvold.trace.push(caption); },
    replayEnded(caption, reason) {
      document.title = caption;
      if (reason) say(reason);
      root.dataset.state = reason ? 'replay-refused' : 'replay-ended';
    },
    say: say,
  };
  window.karvold = karvold;
  Module.karvold = karvold;

  // The numpad's keys by their place (whatever Num Lock makes of them), the others by their key.
  function keyName(event) {
    return event.code && event.code.startsWith('Numpad') ? event.code : event.key;
  }
  function keyFlags(event) {
    return (event.repeat ? KEY_REPEAT : 0) |
      (event.altKey || event.ctrlKey || event.metaKey ? KEY_MODIFIED : 0);
  }
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (root.requestFullscreen) {
      root.requestFullscreen().catch(() => say('karvold: the page cannot go fullscreen here'));
    }
  }
  window.addEventListener('keydown', (event) => {
    unlockAudio();
    if (event.key === 'F11') {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    if ((GAME_KEYS.has(event.key) || event.key.length === 1) &&
      !(event.altKey || event.ctrlKey || event.metaKey)) {
      event.preventDefault();
    }
    karvold.events.push({ kind: EVENT_KEY, name: keyName(event), down: true, flags: keyFlags(event) });
  });
  window.addEventListener('keyup', (event) => {
    if (GAME_KEYS.has(event.key) || event.key.length === 1) event.preventDefault();
    karvold.events.push({ kind: EVENT_KEY, name: keyName(event), down: false, flags: 0 });
  });

  // The game runs while the page has the focus and is visible, as the window's with the focus.
  function updateActive() {
    const now = document.hasFocus() && document.visibilityState === 'visible';
    if (now !== active) {
      active = now;
      karvold.events.push({ kind: EVENT_ACTIVE, down: now });
    }
  }
  window.addEventListener('focus', updateActive);
  window.addEventListener('blur', updateActive);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && Module._webHidden) Module._webHidden();
    updateActive();
  });
  window.addEventListener('pagehide', () => { if (Module._webHidden) Module._webHidden(); });
  window.addEventListener('resize', fit);
  document.addEventListener('fullscreenchange', fit);

  // The touch pad: shown from the first touch on, its buttons held as the keys they name.
  document.addEventListener('touchstart', () => {
    unlockAudio();
    if (pad.hidden) {
      pad.hidden = false;
      fit();
    }
  }, { passive: true, capture: true });
  for (const button of pad.querySelectorAll('button')) {
    const names = button.dataset.keys === ' ' ? [' '] : button.dataset.keys.split(' ');
    let held = false;
    const press = (down) => {
      if (held === down) return;
      held = down;
      for (const name of names) karvold.events.push({ kind: EVENT_KEY, name: name, down: down, flags: 0 });
    };
    button.addEventListener('pointerdown', (event) => {
      event.preventDefault();
      unlockAudio();
      if (button.setPointerCapture) { try { button.setPointerCapture(event.pointerId); } catch (e) { /* gone */ } }
      press(true);
    });
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture']) {
      button.addEventListener(type, () => press(false));
    }
    button.addEventListener('contextmenu', (event) => event.preventDefault());
  }

  const buttons = { pause: EVENT_PAUSE, mute: EVENT_MUTE, save: EVENT_SAVE };
  for (const id of Object.keys(buttons)) {
    document.getElementById(id).addEventListener('click', (event) => {
      unlockAudio();
      event.currentTarget.blur();
      karvold.events.push({ kind: buttons[id] });
    });
  }
  document.getElementById('fullscreen').addEventListener('click', (event) => {
    event.currentTarget.blur();
    toggleFullscreen();
  });

  pageShellControls();

  // A chosen or dropped recording replays from a fresh start: the page is loaded again with it.
  function replayFile(file) {
    if (!file) return;
    file.text().then((text) => {
      try {
        sessionStorage.setItem(DROPPED_KEY, JSON.stringify({ name: file.name, text: text }));
      } catch (e) {
        say('karvold: ' + file.name + ' is too large to replay here');
        return;
      }
      if (Module._webHidden) Module._webHidden();
      location.search = '?dropped=1';
    });
  }
  document.getElementById('choose').addEventListener('change', (event) => replayFile(event.target.files[0]));
  document.addEventListener('dragover', (event) => {
    event.preventDefault();
    document.body.classList.add('dropping');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dropping'));
  document.addEventListener('drop', (event) => {
    event.preventDefault();
    document.body.classList.remove('dropping');
    replayFile(event.dataTransfer.files[0]);
  });

  // The recording to replay, if any: ?replay=PATH (beside the page only), or a dropped file.
  function findReplay() {
    if (params.has('dropped')) {
      // Once replayed, the recording is gone: loading the page again plays a game.
      const raw = sessionStorage.getItem(DROPPED_KEY);
      sessionStorage.removeItem(DROPPED_KEY);
      if (raw === null) return Promise.resolve(null);
      let kept = null;
      try { kept = JSON.parse(raw); } catch (e) { kept = null; }
      if (!kept || typeof kept.name !== 'string' || typeof kept.text !== 'string') {
        return Promise.reject(new Error('karvold: the chosen recording could not be kept; choose it again'));
      }
      return Promise.resolve(kept);
    }
    const path = params.get('replay');
    if (path === null) return Promise.resolve(null);
    const address = new URL(path, location.href);
    if (address.origin !== location.origin) {
      return Promise.reject(new Error('karvold: ' + path + ': only a recording beside the page replays'));
    }
    return fetch(address).then((response) => {
      if (!response.ok) throw new Error('karvold: cannot fetch ' + path + ': ' + response.status);
      return response.text();
    }).then((text) => ({ name: path, text: text }));
  }

  function fetchFile(name) {
    return fetch(name).then((response) => (response.ok ? response.arrayBuffer() : null), () => null);
  }

  function giveBytes(bytes) {
    const at = Module._malloc(Math.max(1, bytes.length));
    Module.HEAPU8.set(bytes, at);
    return at;
  }

  const runtimeReady = new Promise((resolve) => { Module.onRuntimeInitialized = resolve; });
  function start(files, replay) {
    files.forEach((buffer, which) => {
      if (buffer) {
        const bytes = new Uint8Array(buffer);
        Module._webGiveFile(which, giveBytes(bytes), bytes.length);
      }
    });
    if (replay) {
      const encoder = new TextEncoder();
      const text = encoder.encode(replay.text);
      const name = encoder.encode(replay.name + '\0');
      if (!Module._webGiveReplay(giveBytes(name), giveBytes(text), text.length,
        params.get('speed') === 'max' ? 1 : 0)) {
        return;
      }
    }
    Module._webTrace(karvold.trace ? 1 : 0, params.get('measure') === 'ticks' ? 1 : 0);
    active = document.hasFocus() && document.visibilityState === 'visible';
    if (!Module._webStart(active ? 1 : 0)) {
      root.dataset.state = 'failed';
      return;
    }
    const frame = () => {
      Module._webFrame(performance.now());
      requestAnimationFrame(frame);
    };
    requestAnimationFrame(frame);
  }
  Promise.all([runtimeReady, Promise.all(FILES.map(fetchFile)), findReplay()]).then(
    (results) => start(results[1], results[2]),
    (error) => {
      say(error.message);
      root.dataset.state = 'replay-refused';
    });
  // The menus under the pointer and the touch, in the arena's pixels; the table out and in.
  function pageShellControls() {
    const point = (event, clicked) => {
      const box = canvas.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return;
      const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
      const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
      karvold.events.push({ kind: EVENT_POINTER, name: x + ' ' + y, down: clicked });
    };
    canvas.addEventListener('pointermove', (event) => point(event, false));
    canvas.addEventListener('pointerdown', (event) => {
      unlockAudio();
      point(event, true);
    });
    document.getElementById('export').addEventListener('click', (event) => {
      event.currentTarget.blur();
      karvold.events.push({ kind: EVENT_EXPORT });
    });
    document.getElementById('import').addEventListener('change', (event) => {
      const file = event.target.files[0];
      event.target.value = '';
      if (!file) return;
      // A table is a few hundred bytes: a large file is none, and is never read whole.
      if (file.size > 65536) {
        say('karvold: ' + file.name + ' is not a top-ten table; the table is left as it is');
        return;
      }
      file.arrayBuffer().then((buffer) => {
        const bytes = new Uint8Array(buffer);
        const at = giveBytes(bytes);
        Module._webImportTable(at, bytes.length);
        Module._free(at);
      });
    });
  }

  fit();
})();
