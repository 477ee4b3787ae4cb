// A page laid out like the overlay: a drag handle (data-drag) holding text, controls, the caption and
// assistant areas, plus elements outside it and a handle in the bottom-right corner. Every element has a
// fixed place inside a 600 × 199 viewport (the strip height), so a test can press it by id.
const at = (left, top, width, height) =>
  `style="position:absolute; left:${left}px; top:${top}px; width:${width}px; height:${height}px; margin:0; padding:0"`;

export const OVERLAY_PAGE = `<!doctype html>
<html><head><title>overlay</title>
<style>body { margin: 0; } #hud, #rail { display: block !important; }</style>
<script>addEventListener('mousedown', (e) => { window.__lastPress = { prevented: e.defaultPrevented }; });</script>
</head><body>
<div id="handle" data-drag ${at(0, 0, 520, 180)}>
  <span id="handle-text" ${at(10, 10, 60, 20)}>Title</span>
  <button ${at(80, 10, 60, 20)}><span id="button-label">Pin</span></button>
  <a id="link" href="#x" ${at(150, 10, 60, 20)}>link</a>
  <a id="anchor-no-href" ${at(220, 10, 60, 20)}>anchor</a>
  <input id="field" ${at(290, 10, 60, 20)}>
  <select id="choice" ${at(360, 10, 60, 20)}><option>a</option></select>
  <textarea id="notes" ${at(430, 10, 60, 20)}></textarea>
  <div role="menu" ${at(10, 40, 80, 30)}><span id="menu-item">item</span></div>
  <div id="role-upper" role="MENU" ${at(100, 40, 80, 30)}>upper</div>
  <div id="role-menubar" role="menubar" ${at(190, 40, 80, 30)}>bar</div>
  <div id="caps" ${at(280, 40, 100, 30)}><p id="caps-line" style="margin:0">caption</p></div>
  <div id="assist" ${at(390, 40, 80, 30)}>assist</div>
  <div id="hud" ${at(10, 120, 80, 20)}>hud</div>
  <div id="rail" ${at(100, 120, 80, 20)}>rail</div>
</div>
<div id="outside" ${at(530, 0, 60, 40)}>outside</div>
<button ${at(530, 50, 60, 30)}><span id="drag-in-button" data-drag>x</span></button>
<div id="corner" data-drag style="position:fixed; right:0; bottom:0; width:60px; height:60px"></div>
</body></html>`;
