// A lost WebGL context (a phone's GPU reset, a driver update, a browser under memory
// pressure): the page stops drawing and the music plays on; when the context comes back,
// the show draws on where it is; when it does not come back within GIVE_UP_MS, the page
// says that the graphics were lost and offers a link that opens the show at this moment.
'use strict';
(function () {
  const GIVE_UP_MS = 3000;
  const LAST_FROM_BEAT = 72;  // as the page's ?from= takes it
  const canvas = document.getElementById('canvas');
  let timer = null;

  const backend = (name) => window.Module && typeof Module[name] === 'function' ? Module[name] : null;

  function removeNote() {
    const note = document.getElementById('graphics-lost');
    if (note)
      note.remove();
    delete document.body.dataset.graphics;
  }

  // The link keeps the show's end and loop, and starts where the song is now.
  function reopenLink() {
    const heard = typeof window.heardBeat === 'function' ? window.heardBeat() : 0;
    const beat = Math.min(LAST_FROM_BEAT, Math.floor(heard * 100) / 100);
    const params = new URLSearchParams();
    params.set('from', String(beat));
    const given = (window.tavio && window.tavio.params) || {};
    if (given.to > beat)
      params.set('to', String(given.to));
    if (given.loop)
      params.set('loop', '');
    return location.pathname + '?' + params.toString().replace(/loop=$/, 'loop');
  }

  function showNote() {
    removeNote();
    const note = document.createElement('div');
    note.id = 'graphics-lost';
    note.setAttribute('role', 'alert');
    note.style.cssText = 'position:absolute;left:0;right:0;top:40%;text-align:center;' +
        'color:#fff;background:rgba(0,0,0,0.8);padding:1em;font:18px/1.4 sans-serif';
    const text = document.createElement('p');
    text.textContent = 'The graphics were lost (the browser took the WebGL context away). ' +
        'The music plays on.';
    const link = document.createElement('a');
    link.href = reopenLink();
    link.textContent = 'Reopen the show at this moment';
    link.style.color = '#9cf';
    note.append(text, link);
    document.body.appendChild(note);
    document.body.dataset.graphics = 'lost';
  }

  canvas.addEventListener('webglcontextlost', (event) => {
    event.preventDefault();  // without it the browser never gives the context back
    const lost = backend('_tavio_web_context_lost');
    if (lost)
      lost();
    clearTimeout(timer);
    timer = setTimeout(showNote, GIVE_UP_MS);
  });

  canvas.addEventListener('webglcontextrestored', () => {
    clearTimeout(timer);
    removeNote();
    const restored = backend('_tavio_web_context_restored');
    if (restored && restored() !== 0)
      showNote();
  });
})();
