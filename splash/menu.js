// The overlay's pop-up menu. The native side calls renderMenu(state) before showing the window and hideMenu()
// before hiding it; the page reports a choice by navigating to "/__action/<id>", which the native side refuses
// and forwards. Every text comes from the table below or from numbers: nothing from the state becomes markup.
(() => {
  'use strict';

  const TEXTS = {
    es: {
      menu: 'Más opciones', translation: 'Traducción', show: 'Mostrar', hide: 'Ocultar',
      none: 'Esta reunión no tiene traducción', shape: 'Forma', tira: 'Tira', ventana: 'Ventana', panel: 'Panel',
      text: 'Texto', size: 'Tamaño del texto', smaller: 'Texto más chico', bigger: 'Texto más grande',
      pause: 'Pausar la captura', resume: 'Seguir la captura', micOff: 'Dejar de transcribir mi micrófono',
      micOn: 'Volver a transcribir mi micrófono', freeze: 'Fijar el texto para releer', mark: 'Marcar este momento',
      recap: '¿Qué me perdí?', light: 'Tema claro', pin: 'Siempre encima de otras ventanas', open: 'Abrir Orlavo',
      close: 'Cerrar el overlay', finish: 'Finalizar la reunión',
    },
    en: {
      menu: 'More options', translation: 'Translation', show: 'Show', hide: 'Hide',
      none: 'This meeting has no translation', shape: 'Shape', tira: 'Strip', ventana: 'Window', panel: 'Panel',
      text: 'Text', size: 'Text size', smaller: 'Smaller text', bigger: 'Larger text',
      pause: 'Pause capture', resume: 'Resume capture', micOff: 'Stop transcribing my microphone',
      micOn: 'Transcribe my microphone again', freeze: 'Pin the text to reread', mark: 'Bookmark this moment',
      recap: 'What did I miss?', light: 'Light theme', pin: 'Always on top of other windows', open: 'Open Orlavo',
      close: 'Close the overlay', finish: 'End the meeting',
    },
  };
  const STEPS = [85, 100, 115, 130, 150];

  const root = document.documentElement;
  const panel = document.getElementById('panel');
  let stops = []; // each stop: the elements that Left and Right move between
  let scale = 100;
  let output = null;
  let smaller = null;
  let bigger = null;

  function send(id) {
    window.location.assign('/__action/' + encodeURIComponent(id));
  }

  function el(tag, attributes = {}, text) {
    const node = document.createElement(tag);
    for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
    if (text !== undefined) node.textContent = text;
    return node;
  }

  function button(action, attributes = {}, text) {
    const node = el('button', { type: 'button', tabindex: '-1', 'data-action': action, ...attributes }, text);
    return node;
  }

  function choiceRow(label, options, selected) {
    const row = el('div', { class: 'row' });
    row.append(el('span', { class: 'row-label' }, label));
    const group = el('div', { class: 'choice', role: 'radiogroup', 'aria-label': label });
    const buttons = options.map(([value, action, text]) =>
      button(action, { role: 'menuitemradio', 'aria-checked': String(value === selected) }, text));
    group.append(...buttons);
    row.append(group);
    panel.append(row);
    stops.push(buttons);
  }

  function item(action, text, { enabled = true, role = 'menuitem', extra = {}, trailing = null, className } = {}) {
    const node = button(action, { class: className ? `item ${className}` : 'item', role, ...extra });
    node.append(el('span', {}, text));
    if (trailing) node.append(el('span', { class: trailing, 'aria-hidden': 'true' }));
    node.disabled = !enabled;
    panel.append(node);
    stops.push([node]);
    return node;
  }

  function separator() {
    panel.append(el('hr'));
  }

  function refreshStepper() {
    output.textContent = `${scale}%`;
    smaller.disabled = !(scale > STEPS[0]);
    bigger.disabled = !(scale < STEPS[STEPS.length - 1]);
  }

  function enabled(node) {
    return !node.disabled;
  }

  function stopTarget(stop) {
    const live = stop.filter(enabled);
    return live.find((node) => node.getAttribute('aria-checked') === 'true') ?? live[0] ?? null;
  }

  function liveStops() {
    return stops.filter((stop) => stop.some(enabled));
  }

  function currentStopIndex(live) {
    return live.findIndex((stop) => stop.includes(document.activeElement));
  }

  function replayEntry() {
    panel.classList.remove('enter');
    void panel.offsetWidth; // restarts the animation
    panel.classList.add('enter');
  }

  function renderMenu(state) {
    const s = state && typeof state === 'object' && !Array.isArray(state) ? state : {};
    const lang = s.lang === 'en' ? 'en' : 'es';
    const t = TEXTS[lang];
    root.lang = lang;
    root.dataset.theme = s.theme === 'light' ? 'light' : 'dark';
    root.dataset.keyboard = s.keyboard === true ? 'on' : 'off';
    scale = typeof s.scale === 'number' && Number.isFinite(s.scale) ? s.scale : 100;

    panel.replaceChildren();
    stops = [];
    panel.setAttribute('aria-label', t.menu);

    if (s.reading === 'off') {
      const row = el('div', { class: 'row' });
      row.append(el('span', { class: 'row-label' }, t.translation), el('span', { class: 'note' }, t.none));
      panel.append(row);
    } else {
      choiceRow(t.translation, [['both', 'read-both', t.show], ['source', 'read-source', t.hide]], s.reading);
    }
    choiceRow(t.shape, [['tira', 'shape-tira', t.tira], ['ventana', 'shape-ventana', t.ventana],
      ['panel', 'shape-panel', t.panel]], s.shape);

    const row = el('div', { class: 'row' });
    row.append(el('span', { class: 'row-label' }, t.text));
    const stepper = el('div', { class: 'stepper', role: 'group', 'aria-label': t.size });
    smaller = button('text-smaller', { class: 'small', 'aria-label': t.smaller }, 'A');
    output = el('output', { 'aria-live': 'polite' });
    bigger = button('text-bigger', { class: 'big', 'aria-label': t.bigger }, 'A');
    stepper.append(smaller, output, bigger);
    row.append(stepper);
    panel.append(row);
    stops.push([smaller, bigger]);
    refreshStepper();

    separator();
    item('pause', s.paused === true ? t.resume : t.pause, { enabled: s.canPause === true });
    item('mic', s.micOn === true ? t.micOff : t.micOn, { enabled: s.micAvailable === true });
    item('freeze', t.freeze, { role: 'menuitemcheckbox', extra: { 'aria-pressed': String(s.frozen === true) }, trailing: 'mark' });
    item('mark', t.mark, { enabled: s.canMark === true });
    item('recap', t.recap, { enabled: s.canRecap === true });
    separator();
    item('theme', t.light, { role: 'menuitemcheckbox', extra: { 'aria-checked': String(s.light === true) }, trailing: 'switch' });
    if (s.canPin === true) {
      item('pin', t.pin, { role: 'menuitemcheckbox', extra: { 'aria-checked': String(s.pinned === true) }, trailing: 'switch' });
    }
    separator();
    item('open-app', t.open);
    item('close', t.close);
    separator();
    item('finish', t.finish, { className: 'finish' });

    panel.classList.toggle('up', s.anchor === 'bottom');
    panel.hidden = false;
    replayEntry();
    const first = liveStops()[0];
    (first ? stopTarget(first) : panel).focus();
  }

  function hideMenu() {
    panel.hidden = true;
  }

  function activate(node) {
    if (!node || node.disabled || !node.dataset.action) return;
    const action = node.dataset.action;
    if (action === 'text-bigger') {
      scale = STEPS.find((step) => step > scale) ?? scale;
      refreshStepper();
    } else if (action === 'text-smaller') {
      scale = [...STEPS].reverse().find((step) => step < scale) ?? scale;
      refreshStepper();
    } else if (action === 'theme' || action === 'pin') {
      const on = node.getAttribute('aria-checked') !== 'true';
      node.setAttribute('aria-checked', String(on));
      if (action === 'theme') root.dataset.theme = on ? 'light' : 'dark';
    }
    send(action);
  }

  function moveBetweenStops(key) {
    const live = liveStops();
    if (live.length === 0) return;
    const at = currentStopIndex(live);
    let next;
    if (key === 'Home') next = 0;
    else if (key === 'End') next = live.length - 1;
    else if (key === 'ArrowDown') next = at < 0 ? 0 : (at + 1) % live.length;
    else next = at < 0 ? live.length - 1 : (at - 1 + live.length) % live.length;
    stopTarget(live[next])?.focus();
  }

  function moveWithinStop(key) {
    const live = liveStops();
    const at = currentStopIndex(live);
    if (at < 0) return;
    const members = live[at].filter(enabled);
    const index = members.indexOf(document.activeElement);
    const step = key === 'ArrowRight' ? 1 : -1;
    members[(index + step + members.length) % members.length].focus();
  }

  document.addEventListener('keydown', (event) => {
    root.dataset.keyboard = 'on';
    if (panel.hidden) return;
    switch (event.key) {
      case 'Escape':
      case 'Tab':
        event.preventDefault();
        send('__close');
        return;
      case 'ArrowUp':
      case 'ArrowDown':
      case 'Home':
      case 'End':
        event.preventDefault();
        moveBetweenStops(event.key);
        return;
      case 'ArrowLeft':
      case 'ArrowRight':
        event.preventDefault();
        moveWithinStop(event.key);
        return;
      case 'Enter':
      case ' ':
        event.preventDefault();
        if (!event.repeat && panel.contains(document.activeElement)) activate(document.activeElement);
        return;
      default:
    }
  });
  // The button's own activation on the key's release would send a second time.
  document.addEventListener('keyup', (event) => {
    if (event.key === ' ' || event.key === 'Enter') event.preventDefault();
  });

  document.addEventListener('pointerdown', (event) => {
    if (panel.hidden) return;
    if (panel.contains(event.target)) {
      root.dataset.keyboard = 'off';
    } else {
      send('__close');
    }
  });
  panel.addEventListener('click', (event) => {
    const node = event.target.closest('button');
    if (node && panel.contains(node) && event.detail !== 0) activate(node);
  });
  panel.addEventListener('mouseover', (event) => {
    const node = event.target.closest('button');
    if (node && !node.disabled && document.activeElement !== node) node.focus();
  });
  panel.addEventListener('mouseout', (event) => {
    const node = event.target.closest('button');
    if (node && document.activeElement === node && !node.contains(event.relatedTarget)) panel.focus();
  });

  window.renderMenu = renderMenu;
  window.hideMenu = hideMenu;
})();
