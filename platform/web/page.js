// The page around the game: the layout of the arena and its strip, the keys, focus and
// visibility, the touch pad, fullscreen, the sounds, the stored high score, recordings in and out,
// the start cover and the failures said in words. The game's own side (web_lib.js, the C++)
// calls it through Module.karvold. Frames are asked for only while something is due.
'use strict';
// The runtime (karvold.js, loaded by this file once the .wasm is in) takes what it needs from
// here.
var Module = { karvold: null };
(function () {
  const HISCORE_KEY = 'karvold.hiscore';
  const MUTED_KEY = 'karvold.muted';
  const CALM_KEY = 'karvold.calmFlashes';
  const DROPPED_KEY = 'karvold.droppedReplay';
  // The files by the numbers the C++ side knows them by: what the title's first frame draws,
  // then the cues, which load after it.
  const PICTURES = ['karv.bmp', 'karv_t.bmp'];
  const CUES = ['missile.wav', 'hit.wav', 'kill.wav', 'ouch.wav', 'win.wav'];
  const EVENT_KEY = 1, EVENT_ACTIVE = 2, EVENT_SAVE = 3, EVENT_PAUSE = 4, EVENT_MUTE = 5;
  const EVENT_POINTER = 6, EVENT_EXPORT = 7;
  const KEY_REPEAT = 1, KEY_MODIFIED = 2;
  // The keys the page keeps from the browser (no scrolling, no button presses).
  const GAME_KEYS = new Set(['ArrowLeft', 'ArrowUp', 'ArrowRight', 'ArrowDown', ' ', 'Enter',
    'Backspace', 'Escape', 'F1', 'F2', 'F3', 'F4']);
  // The page's space for the arena when not fullscreen, in arena pixels: the arena in its
  // frame of one pixel, and the strip's two lines under it (as the C++ side lays them out).
  const UNIT_WIDTH = 258, UNIT_HEIGHT = 276;
  // A whole number of device pixels an arena pixel wins where it keeps this much of the
  // largest fractional fit.
  const WHOLE_SCALE_SHARE = 0.8;

  const params = new URLSearchParams(location.search);
  const root = document.documentElement;
  const build = root.dataset.build;
  const folder = 'b-' + build + '/';
  const $ = (id) => document.getElementById(id);
  const stage = $('stage'), frameBox = $('frame'), canvas = $('arena'), stripCanvas = $('strip');
  const cover = $('cover'), message = $('message');
  const context = canvas.getContext('2d', { alpha: false });
  const stripContext = stripCanvas.getContext('2d', { alpha: false });
  const touchScreen = navigator.maxTouchPoints > 0 || 'ontouchstart' in window;
  let image = null;
  let audio = null, gain = null, source = null, muted = false, volume = 1;
  const cueBytes = [], cueBuffers = [];
  let active = false, started = false;
  // Where the page last put things, for the strip's rectangle: CSS px at (originX, originY),
  // unit CSS px a unit of the C++ side's layout.
  let placed = { originX: 0, originY: 0, unit: 1 };
  let stripAt = null;

  if (touchScreen) root.classList.add('touch');

  function say(text) {
    message.textContent = text;
    console.log(text);
  }

  // A failure in words, with what to do, in place of the game.
  function fail(state, title, words, todo) {
    root.dataset.state = state;
    root.classList.add('failed');
    $('failure-title').textContent = title;
    $('failure-words').textContent = words;
    const what = $('failure-do');
    what.textContent = '';
    if (todo) what.append(...todo);
    $('failure').hidden = false;
  }
  function link(text, href) {
    const a = document.createElement('a');
    a.textContent = text;
    a.href = href;
    return a;
  }
  function code(text) {
    const c = document.createElement('code');
    c.textContent = text;
    return c;
  }
  const gameAddress = () => location.pathname;

  // ---- Layout ----
  // Not fullscreen: the arena and its strip as large as the stage allows, whole device pixels
  // an arena pixel where that keeps WHOLE_SCALE_SHARE of the fractional fit. Fullscreen: as the
  // window game's, the largest whole scale centred and the strip where its text comes out
  // largest (the C++ side's layout, in device pixels).
  function layout() {
    const ratio = window.devicePixelRatio || 1;
    const full = document.fullscreenElement != null;
    root.classList.toggle('full', full);
    root.classList.toggle('wide', window.innerWidth > window.innerHeight);
    // The pad as large as leaves the arena room: its area and its buttons, 44 px at the least.
    const short = Math.min(window.innerWidth, window.innerHeight);
    const pad = Math.round(Math.max(96, Math.min(200, short * 0.36)));
    root.style.setProperty('--pad', pad + 'px');
    root.style.setProperty('--key', (short < 360 ? 48 : 64) + 'px');
    root.classList.toggle('narrow', window.innerWidth < 360);
    root.classList.toggle('tiny', short < 360);
    const width = stage.clientWidth, height = stage.clientHeight;
    if (width < 1 || height < 1) return;
    let arenaScale, arenaX, arenaY, sent;
    if (full) {
      const w = Math.floor(width * ratio), h = Math.floor(height * ratio);
      arenaScale = Math.max(1, Math.floor(Math.min(w, h) / 256));
      arenaX = Math.floor((w - 256 * arenaScale) / 2);
      arenaY = Math.floor((h - 256 * arenaScale) / 2);
      placed = { originX: 0, originY: 0, unit: 1 / ratio };
      sent = [w, h, arenaX, arenaY, arenaScale];
    } else {
      const fit = Math.min(width / UNIT_WIDTH, height / UNIT_HEIGHT) * ratio;
      const whole = Math.floor(fit);
      const scale = whole >= 1 && whole >= WHOLE_SCALE_SHARE * fit ? whole : fit;
      const x = Math.round((width * ratio - UNIT_WIDTH * scale) / 2);
      const y = Math.round((height * ratio - UNIT_HEIGHT * scale) / 2);
      placed = { originX: x / ratio, originY: y / ratio, unit: scale / ratio };
      arenaScale = 1;
      arenaX = 1;
      arenaY = 1;
      sent = [UNIT_WIDTH, UNIT_HEIGHT, 1, 1, 1];
    }
    const u = placed.unit;
    const side = 256 * arenaScale * u, edge = arenaScale * u;
    const left = placed.originX + arenaX * u, top = placed.originY + arenaY * u;
    Object.assign(canvas.style, { left: left + 'px', top: top + 'px', width: side + 'px', height: side + 'px' });
    Object.assign(frameBox.style, { left: (left - edge) + 'px', top: (top - edge) + 'px',
      width: (side + 2 * edge) + 'px', height: (side + 2 * edge) + 'px' });
    root.dataset.scale = String(side * ratio / 256);
    if (started) {
      Module._webLayout(...sent);
      wake();
    }
    placeStrip();
  }
  function placeStrip() {
    if (!stripAt) return;
    const u = placed.unit;
    Object.assign(stripCanvas.style, { left: (placed.originX + stripAt.x * u) + 'px',
      top: (placed.originY + stripAt.y * u) + 'px', width: (stripAt.width * stripAt.fontScale * u) + 'px',
      height: (stripAt.height * stripAt.fontScale * u) + 'px' });
  }

  // ---- Sound ----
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
  // Browsers start sound only after a gesture: the first key, tap, click or controller press
  // makes the context and decodes the cues; it also takes the start cover away.
  function gesture(event) {
    if (!cover.hidden && karvold.firstFrameAt !== null) {
      cover.hidden = true;
      // Tab moves the focus on its own.
      const tab = event && event.key === 'Tab';
      if (!tab && (document.activeElement === cover || document.activeElement === document.body)) stage.focus({ preventScroll: true, focusVisible: false });
    }
    const Context = window.AudioContext || window.webkitAudioContext;
    if (!Context) return;
    if (audio) {
      if (audio.state === 'suspended') audio.resume().catch(() => {});
      return;
    }
    audio = new Context();
    gain = audio.createGain();
    gain.gain.value = muted ? 0 : volume;
    gain.connect(audio.destination);
    for (let cue = 0; cue < cueBytes.length; cue++) decode(cue);
  }

  // ---- The frame loop: an animation frame only when the game says something is due ----
  let frameRequest = 0, timer = 0;
  function wake() {
    if (!started || frameRequest) return;
    if (timer) { clearTimeout(timer); timer = 0; }
    frameRequest = requestAnimationFrame(frame);
  }
  // One step at the page's clock: an animation frame's, or a timer's when a tick falls due
  // between two (so that each tick costs one step, not two frames).
  function frame() {
    frameRequest = 0;
    karvold.frames++;
    const due = Module._webFrame(performance.now());
    if (due < 0) return;
    const wait = due - performance.now();
    if (wait <= 1) wake();
    else timer = setTimeout(() => { timer = 0; if (!frameRequest) frame(); }, Math.ceil(wait) + 1);
  }
  function send(event) {
    karvold.events.push(event);
    wake();
  }

  // ---- Stored values ----
  // Uint8 hex of the four bytes, least significant first: the bytes of karv_s.dat.
  function parseStored(text) {
    if (typeof text !== 'string' || !/^[0-9a-f]{8}$/.test(text)) return null;
    const bytes = [];
    for (let i = 0; i < 4; i++) bytes.push(parseInt(text.substr(i * 2, 2), 16));
    return bytes;
  }
  const valueOf = (bytes) => (bytes === null ? 0 : (bytes[0] | bytes[1] << 8 | bytes[2] << 16 | bytes[3] << 24));
  function stored(key) {
    try { return localStorage.getItem(key); } catch (e) { return null; }
  }
  function store(key, value) {
    try { localStorage.setItem(key, value); return true; } catch (e) { return false; }
  }

  const karvold = {
    build: build,
    events: [],
    cues: [],      // every cue started: {cue, sounded: 'cue' | 'beep' | 'none'}
    cuesDecoded: 0,
    frames: 0,     // animation frames run
    presents: 0,   // pictures put on the canvas
    trace: params.get('trace') === 'captions' ? [] : null,
    firstFrameAt: null,
    present(pixels, width, height) {
      if (image === null) image = context.createImageData(width, height);
      image.data.set(pixels);
      context.putImageData(image, 0, 0);
      karvold.presents++;
      if (karvold.firstFrameAt === null) {
        karvold.firstFrameAt = performance.now();
        root.dataset.state = root.dataset.state || 'running';
        coverReady();
        loadCues();
      }
    },
    presentStrip(pixels, width, height, x, y, fontScale) {
      if (pixels === null) {
        stripCanvas.hidden = true;
        stripAt = null;
        return;
      }
      if (stripCanvas.width !== width || stripCanvas.height !== height) {
        stripCanvas.width = width;
        stripCanvas.height = height;
      }
      const block = stripContext.createImageData(width, height);
      block.data.set(pixels);
      stripContext.putImageData(block, 0, 0);
      stripAt = { x, y, width, height, fontScale };
      stripCanvas.hidden = false;
      placeStrip();
    },
    setStatus(text) { $('live').textContent = text.replace('\n', '. '); },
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
    // Kept for the next visit; the strip says it.
    setMuted(on) {
      muted = on;
      if (gain) gain.gain.value = on ? 0 : volume;
      if (on && source) { try { source.stop(); } catch (e) { /* already over */ } }
      $('mute').firstChild.textContent = on ? 'Unmute' : 'Mute';
      $('mute').setAttribute('aria-pressed', on ? 'true' : 'false');
      if (started) store(MUTED_KEY, on ? 'yes' : 'no');
    },
    volume: 1,     // the sound's volume now, 0..1 (the VOLUME option, - and =)
    setVolume(level) {
      volume = level;
      karvold.volume = level;
      if (gain) gain.gain.value = muted ? 0 : volume;
    },
    // Fullscreen at the screen's height (true) or at the largest whole scale: the page's
    // fullscreen keeps a whole scale either way.
    setScaling(on) {
      karvold.fill = on;
    },
    padPressed() { gesture(); },
    // After a call into the game from outside the page (the tests' and the measuring hooks).
    wake() { wake(); },
    // The sound's state for the tests: 'none' before any gesture.
    soundState() { return audio ? audio.state : 'none'; },
    readKeys(action) { return stored('karvold.keys.' + action); },
    readHiScore() { return parseStored(stored(HISCORE_KEY)); },
    // Never lower: what another tab stored meanwhile counts, and a broken or foreign value,
    // which reads as 0, is replaced only by a score above 0.
    storeHiScore(value) {
      if (value <= valueOf(parseStored(stored(HISCORE_KEY)))) return;
      let text = '';
      for (let i = 0; i < 4; i++) text += ((value >>> (i * 8)) & 255).toString(16).padStart(2, '0');
      try { localStorage.setItem(HISCORE_KEY, text); } catch (e) {
        say('karvold: the high score cannot be stored here: ' + e.message);
      }
    },
    offerFile(name, bytes) {
      const a = document.createElement('a');
      a.href = URL.createObjectURL(new Blob([bytes], { type: 'text/plain' }));
      a.download = name;
      document.body.appendChild(a);
      a.click();
      a.remove();
      setTimeout(() => URL.revokeObjectURL(a.href), 10000);
    },
    traceTick(caption) { if (karvold.trace) karvold.trace.push(caption); },
    replayEnded(caption, reason) {
      document.title = caption;
      if (reason) {
        say(reason);
        fail('replay-refused', 'This recording cannot be replayed', reason,
          ['It is not a recording of this game, or it was changed. ', link('Play a game instead', gameAddress())]);
        return;
      }
      root.dataset.state = 'replay-ended';
    },
    say: say,
  };
  window.karvold = karvold;
  Module.karvold = karvold;

  // ---- Keys, focus, visibility ----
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
  // Space and Enter on a focused control are the control's; Tab always moves the focus.
  function forControl(event) {
    if (event.key === 'Tab') return true;
    const target = document.activeElement;
    const control = target && target !== stage && target !== cover &&
      (target.tagName === 'BUTTON' || target.tagName === 'INPUT' || target.tagName === 'A');
    return control && (event.key === ' ' || event.key === 'Enter');
  }
  window.addEventListener('keydown', (event) => {
    gesture(event);
    if (forControl(event)) return;
    if (event.key === 'F11') {
      event.preventDefault();
      if (!event.repeat) toggleFullscreen();
      return;
    }
    // A replay that has run out: Escape goes back to a game.
    if (event.key === 'Escape' && root.dataset.state === 'replay-ended') {
      location.href = gameAddress();
      return;
    }
    if ((GAME_KEYS.has(event.key) || event.key.length === 1) &&
      !(event.altKey || event.ctrlKey || event.metaKey)) {
      event.preventDefault();
    }
    send({ kind: EVENT_KEY, name: keyName(event), down: true, flags: keyFlags(event) });
  });
  window.addEventListener('keyup', (event) => {
    if (forControl(event)) return;
    if (GAME_KEYS.has(event.key) || event.key.length === 1) event.preventDefault();
    send({ kind: EVENT_KEY, name: keyName(event), down: false, flags: 0 });
  });

  // The game runs while the page has the focus and is visible, as the window's with the focus.
  function updateActive() {
    const now = document.hasFocus() && document.visibilityState === 'visible';
    if (now !== active) {
      active = now;
      send({ kind: EVENT_ACTIVE, down: now });
    }
  }
  window.addEventListener('focus', updateActive);
  window.addEventListener('blur', updateActive);
  document.addEventListener('visibilitychange', () => {
    if (document.visibilityState === 'hidden' && started) Module._webHidden();
    updateActive();
  });
  window.addEventListener('pagehide', () => { if (started) Module._webHidden(); });
  window.addEventListener('resize', layout);
  document.addEventListener('fullscreenchange', layout);

  // Another tab's new high score shows here too (on the title; never lower).
  window.addEventListener('storage', (event) => {
    if (event.key !== HISCORE_KEY || !started) return;
    const bytes = parseStored(event.newValue);
    if (bytes !== null && Module._webOtherHiScore(valueOf(bytes))) wake();
  });

  // Controllers are read only once the browser says one is connected.
  function padsChanged() {
    const pads = navigator.getGamepads ? Array.from(navigator.getGamepads()).filter((p) => p) : [];
    if (started) {
      Module._webPadsConnected(pads.length);
      wake();
    }
  }
  window.addEventListener('gamepadconnected', padsChanged);
  window.addEventListener('gamepaddisconnected', padsChanged);

  // ---- Touch: one area for the eight directions, Fire, Start, and a second finger fires ----
  const DIRECTIONS = [['ArrowRight'], ['ArrowDown', 'ArrowRight'], ['ArrowDown'], ['ArrowDown', 'ArrowLeft'],
    ['ArrowLeft'], ['ArrowUp', 'ArrowLeft'], ['ArrowUp'], ['ArrowUp', 'ArrowRight']];
  // Closer to the centre than this share of the radius steers nowhere.
  const DEAD_ZONE = 0.2;
  const dirs = $('dirs');
  let steering = null;      // the pointer that steers
  let steered = [];         // the arrow keys it holds
  const firing = new Set(); // the pointers that hold fire
  function pressKeys(names, down) {
    for (const name of names) send({ kind: EVENT_KEY, name: name, down: down, flags: 0 });
  }
  function steerTo(event) {
    const box = dirs.getBoundingClientRect();
    const radius = box.width / 2;
    const dx = event.clientX - (box.left + radius), dy = event.clientY - (box.top + box.height / 2);
    let wanted = [];
    if (Math.hypot(dx, dy) >= DEAD_ZONE * radius) {
      const sector = Math.round(Math.atan2(dy, dx) / (Math.PI / 4));
      wanted = DIRECTIONS[(sector + 8) % 8];
    }
    pressKeys(steered.filter((k) => !wanted.includes(k)), false);
    pressKeys(wanted.filter((k) => !steered.includes(k)), true);
    steered = wanted;
    dirs.classList.toggle('held', wanted.length > 0);
  }
  function stopSteering() {
    pressKeys(steered, false);
    steered = [];
    steering = null;
    dirs.classList.remove('held');
  }
  function fireHeld(id, down) {
    const before = firing.size;
    if (down) firing.add(id); else firing.delete(id);
    if ((before === 0) !== (firing.size === 0)) {
      pressKeys(['z'], firing.size > 0);
      $('fire').classList.toggle('held', firing.size > 0);
    }
  }
  document.addEventListener('pointerdown', () => gesture(), { capture: true });
  $('play').addEventListener('pointerdown', (event) => {
    if (!started) return;
    const onStart = event.target === $('start');
    if (event.target === dirs && steering === null) {
      event.preventDefault();
      steering = event.pointerId;
      try { dirs.setPointerCapture(event.pointerId); } catch (e) { /* gone */ }
      steerTo(event);
    } else if (onStart && root.dataset.state === 'replay-ended') {
      // A replay that has run out: Start goes back to a game, as it is let go.
      event.preventDefault();
      $('start').classList.add('leaving');
    } else if (onStart) {
      event.preventDefault();
      pressKeys([' '], true);
      $('start').classList.add('held');
    } else if (event.target === $('fire') || (event.pointerType === 'touch' && steering !== null)) {
      event.preventDefault();
      fireHeld(event.pointerId, true);
    }
  });
  dirs.addEventListener('pointermove', (event) => { if (event.pointerId === steering) steerTo(event); });
  function pointerGone(event) {
    if (event.target === $('start') && $('start').classList.contains('leaving')) {
      // After the release is handled: the page then goes.
      setTimeout(() => { location.href = gameAddress(); }, 0);
      return;
    }
    if (event.pointerId === steering) stopSteering();
    if (firing.has(event.pointerId)) fireHeld(event.pointerId, false);
    if (event.target === $('start') && $('start').classList.contains('held')) {
      $('start').classList.remove('held');
      pressKeys([' '], false);
    }
  }
  for (const type of ['pointerup', 'pointercancel']) document.addEventListener(type, pointerGone);
  dirs.addEventListener('lostpointercapture', (event) => { if (event.pointerId === steering) stopSteering(); });
  $('play').addEventListener('contextmenu', (event) => event.preventDefault());
  // No pinch, double-tap zoom or pull-to-refresh over the game.
  document.addEventListener('touchmove', (event) => { if (event.touches.length > 1 || event.target.closest('#play')) event.preventDefault(); }, { passive: false });
  document.addEventListener('gesturestart', (event) => event.preventDefault());
  document.addEventListener('dblclick', (event) => event.preventDefault());

  // ---- The bar's buttons: a click hands the focus back to the game, a key press keeps it ----
  const buttons = { pause: EVENT_PAUSE, mute: EVENT_MUTE, save: EVENT_SAVE };
  for (const id of Object.keys(buttons)) {
    $(id).addEventListener('click', (event) => {
      gesture();
      if (event.detail > 0) stage.focus({ preventScroll: true, focusVisible: false });
      send({ kind: buttons[id] });
    });
  }
  $('fullscreen').addEventListener('click', (event) => {
    if (event.detail > 0) stage.focus({ preventScroll: true, focusVisible: false });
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
      if (started) Module._webHidden();
      location.search = '?dropped=1';
    }, (error) => say('karvold: ' + file.name + ' cannot be read: ' + error.message));
  }
  $('choose').addEventListener('change', (event) => replayFile(event.target.files[0]));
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
    }, () => { throw new Error('karvold: cannot fetch ' + path + ': the server does not answer'); })
      .then((text) => ({ name: path, text: text }));
  }

  // ---- Loading: the files, their progress on the cover, the runtime ----
  const sizes = {};
  for (const item of (root.dataset.sizes || '').split(' ')) {
    const [name, size] = item.split(':');
    if (name) sizes[name] = Number(size) || 0;
  }
  const progress = { loaded: 0, total: 0 };
  function showProgress() {
    const share = progress.total > 0 ? Math.min(100, Math.round(progress.loaded * 100 / progress.total)) : 0;
    $('progress').value = share;
    if (karvold.firstFrameAt === null) $('cover-words').textContent = 'Loading\u2026 ' + share + '%';
  }
  function coverReady() {
    $('progress').hidden = true;
    $('cover-words').textContent = touchScreen ? 'Tap to play' : 'Click or press a key to play';
  }
  // The bytes of a file of this build; counted into the cover's progress when counted.
  function fetchBytes(name, counted) {
    if (counted) progress.total += sizes[name] || 0;
    return fetch(folder + name).then((response) => {
      if (!response.ok) throw new Error(name + ': the server answered ' + response.status);
      if (!counted || !response.body || !response.body.getReader) {
        return response.arrayBuffer().then((buffer) => new Uint8Array(buffer));
      }
      const reader = response.body.getReader();
      const parts = [];
      let length = 0;
      const pump = () => reader.read().then((part) => {
        if (part.done) {
          const bytes = new Uint8Array(length);
          let at = 0;
          for (const p of parts) { bytes.set(p, at); at += p.length; }
          return bytes;
        }
        parts.push(part.value);
        length += part.value.length;
        progress.loaded += part.value.length;
        showProgress();
        return pump();
      });
      return pump();
    }, () => { throw new Error(name + ': the server does not answer'); });
  }
  function giveBytes(bytes) {
    const at = Module._malloc(Math.max(1, bytes.length));
    Module.HEAPU8.set(bytes, at);
    return at;
  }
  // The cues come after the title's first frame, then the offline copy of the site.
  function loadCues() {
    Promise.all(CUES.map((name, cue) => fetchBytes(name, false).then((bytes) => {
      Module._webGiveFile(PICTURES.length + cue, giveBytes(bytes), bytes.length);
    }, () => { /* a missing cue plays the beep */ }))).then(keepOffline);
  }
  function keepOffline() {
    if (!('serviceWorker' in navigator) || params.has('no-offline')) return;
    navigator.serviceWorker.register('sw.js', { updateViaCache: 'none' }).then(
      () => { karvold.offline = 'registered'; },
      (error) => { karvold.offline = 'refused: ' + error.message; });
  }

  function start(pictures, replay) {
    pictures.forEach((bytes, which) => Module._webGiveFile(which, giveBytes(bytes), bytes.length));
    if (replay) {
      const encoder = new TextEncoder();
      const text = encoder.encode(replay.text);
      const name = encoder.encode(replay.name + '\0');
      if (!Module._webGiveReplay(giveBytes(name), giveBytes(text), text.length,
        params.get('speed') === 'max' ? 1 : 0)) {
        cover.hidden = true;
        return;
      }
    }
    Module._webTrace(karvold.trace ? 1 : 0, params.get('measure') === 'ticks' ? 1 : 0);
    const calmChosen = stored(CALM_KEY);
    const calm = calmChosen === 'yes' || (calmChosen !== 'no' &&
      window.matchMedia && window.matchMedia('(prefers-reduced-motion: reduce)').matches);
    Module._webSettings(touchScreen ? 1 : 0, stored(MUTED_KEY) === 'yes' ? 1 : 0, calm ? 1 : 0);
    active = document.hasFocus() && document.visibilityState === 'visible';
    if (!Module._webStart(active ? 1 : 0)) {
      fail('failed', 'The game cannot start', 'Its sprite sheet, karv.bmp, cannot be read.',
        ['Reload the page; if that does not help, build the site again (', code('bash scripts/web.sh'), ').']);
      return;
    }
    started = true;
    loadDemo();
    padsChanged();
    layout();
    wake();
  }

  // The menus under the pointer and the touch, in the arena's pixels; the table out and in.
  function pageShellControls() {
    const point = (event, clicked) => {
      const box = canvas.getBoundingClientRect();
      if (box.width === 0 || box.height === 0) return;
      const x = Math.floor((event.clientX - box.left) * canvas.width / box.width);
      const y = Math.floor((event.clientY - box.top) * canvas.height / box.height);
      send({ kind: EVENT_POINTER, name: x + ' ' + y, down: clicked });
    };
    stage.addEventListener('pointermove', (event) => point(event, false));
    // The press that takes the start cover away chooses nothing.
    stage.addEventListener('pointerdown', (event) => {
      const covered = !cover.hidden;
      gesture(event);
      if (!covered) point(event, true);
    });
    document.getElementById('export').addEventListener('click', (event) => {
      event.currentTarget.blur();
      send({ kind: EVENT_EXPORT });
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
  }  // The shipped demo, for the attract cycle: after the start, as the cues are.
  function loadDemo() {
    fetchBytes('karv_demo.rec', false).then((bytes) => {
      Module._webGiveFile(PICTURES.length + CUES.length, giveBytes(bytes), bytes.length);
    }, () => { /* no demo: the attract cycle shows the table only */ });
  }



  function begin() {
    if (location.protocol === 'file:') {
      fail('failed-file', 'Open this page from a web server', 'The game loads its files over the web, which a page opened from a file cannot do.',
        ['From the game\'s source folder run ', code('bash scripts/web.sh'), ' and open ', link('http://127.0.0.1:8080/', 'http://127.0.0.1:8080/'),
          ', or serve this folder with any web server (', code('python3 -m http.server'), ').']);
      return;
    }
    if (typeof WebAssembly !== 'object' || typeof WebAssembly.instantiate !== 'function') {
      fail('no-wasm', 'This browser cannot run the game', 'The game needs WebAssembly, which this browser does not have or has turned off.',
        ['Open the page in a current Firefox, Chrome, Edge or Safari, or turn WebAssembly (or JavaScript\'s JIT) back on in the browser\'s settings.']);
      return;
    }
    const runtimeReady = new Promise((resolve, reject) => {
      Module.onRuntimeInitialized = resolve;
      fetchBytes('karvold.wasm', true).then((bytes) => {
        Module.wasmBinary = bytes;
        const script = document.createElement('script');
        script.src = folder + 'karvold.js';
        script.onerror = () => reject(new Error('karvold.js: the server does not give it'));
        document.body.appendChild(script);
      }, reject);
    });
    const pictures = Promise.all(PICTURES.map((name) => fetchBytes(name, true)));
    // A refused recording is said once the rest is known to be there.
    const replay = findReplay().then((r) => ({ r }), (error) => ({ error }));
    Promise.all([runtimeReady, pictures, replay]).then((results) => {
      const found = results[2];
      if (found.error) {
        say(found.error.message);
        fail('replay-refused', 'This recording cannot be replayed', found.error.message,
          [link('Play a game instead', gameAddress())]);
        return;
      }
      start(results[1], found.r);
    }, (error) => {
      fail('failed', 'The game\'s files did not load', 'karvold: ' + error.message + '.',
        ['Check the connection and ', link('load the page again', location.href), '.']);
    });
  }
  showProgress();
  layout();
  begin();
})();
