'use strict';
// The icon sheet: one hidden inline SVG with every symbol the page uses, drawn with strokes (and
// a few fills) in the current text colour on a 24-unit grid. `UI.ico(name)` refers to them.
(() => {
  const S = {
    set: '<circle cx="12" cy="12" r="3"/><circle cx="12" cy="12" r="6.5"/>' +
      '<path stroke-width="3" d="M12 2v3M12 19v3M2 12h3M19 12h3M4.9 4.9l2.1 2.1M17 17l2.1 2.1M19.1 4.9L17 7M7 17l-2.1 2.1"/>',
    web: '<circle cx="12" cy="12" r="9"/><ellipse cx="12" cy="12" rx="4" ry="9"/><path d="M3 12h18M4.5 7.5h15M4.5 16.5h15"/>',
    exit: '<path d="M13 4H5v16h8"/><path d="M10 12h11M17 8l4 4-4 4"/>',
    ol1: '<circle cx="12" cy="5.5" r="2.5"/><path d="M12 8v7M7.5 11.5h9M12 15l-3.5 6M12 15l3.5 6"/>',
    ol2: '<path d="M5 21V3"/><path d="M5 4h14l-3.5 4.5L19 13H5"/>',
    ol3: '<circle cx="6.5" cy="5.5" r="2.5"/><circle cx="17.5" cy="5.5" r="2.5"/>' +
      '<path d="M6.5 8v7M17.5 8v7M3 11.5h18M6.5 15l-2.5 6M6.5 15l2.5 6M17.5 15l-2.5 6M17.5 15l2.5 6"/>',
    add: '<circle cx="12" cy="12" r="9"/><path d="M12 7.5v9M7.5 12h9"/>',
    user: '<circle cx="12" cy="8" r="4"/><path d="M4 21c0-4.5 3.5-7 8-7s8 2.5 8 7"/>',
    acc: '<path d="M9 14L4 9l5-5"/><path d="M4 9h10.5a5.5 5.5 0 0 1 0 11H10"/>',
    see: '<path d="M2 12s3.8-7 10-7 10 7 10 7-3.8 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/>',
    unsee: '<path d="M2 12s3.8-7 10-7 10 7 10 7-3.8 7-10 7S2 12 2 12z"/><circle cx="12" cy="12" r="3"/><path d="M3.5 3.5l17 17"/>',
    redo: '<path d="M20 12a8 8 0 1 1-2.3-5.7"/><path d="M20 4v5h-5"/>',
    copy: '<rect x="9" y="9" width="11" height="11" rx="1.5"/><path d="M15 9V5.5A1.5 1.5 0 0 0 13.5 4h-8A1.5 1.5 0 0 0 4 5.5v8A1.5 1.5 0 0 0 5.5 15H9"/>',
    ply: '<circle cx="8" cy="8" r="3.2"/><path d="M2 20c0-3.5 2.7-5.5 6-5.5s6 2 6 5.5M16 7h6M16 11.5h6M17.5 16h4.5"/>',
    timer: '<circle cx="12" cy="13.5" r="7.5"/><path d="M12 13.5V9.5M10 2.5h4M12 2.5v3.5M18.5 6l1.5-1.5"/>',
    skull: '<path d="M12 3a8 8 0 0 0-8 8c0 2.8 1.4 4.5 3 5.5V20.5h10V16.5c1.6-1 3-2.7 3-5.5a8 8 0 0 0-8-8z"/>' +
      '<circle cx="9" cy="11.5" r="1.8" fill="currentColor" stroke="none"/><circle cx="15" cy="11.5" r="1.8" fill="currentColor" stroke="none"/>' +
      '<path d="M10.5 20.5v-2.5M13.5 20.5v-2.5"/>',
    trash: '<path d="M4 7h16M9.5 7V4h5v3M6 7l1 14h10l1-14M10 11v6M14 11v6"/>',
    play: '<path d="M7 4l13 8-13 8z"/>',
    change: '<path d="M4 8h15M15 4l4 4-4 4M20 16H5M9 12l-4 4 4 4"/>',
    label: '<path d="M3 12.5V4h8.5L21 13.5 13.5 21z"/><circle cx="7.5" cy="8.5" r="1.5"/>',
    date: '<rect x="3.5" y="5.5" width="17" height="15" rx="1.5"/><path d="M3.5 10h17M8 3v5M16 3v5"/>',
    star: '<path d="M12 3.3l2.4 6.3 6.6.3-5.2 4.1 1.8 6.5-5.6-3.7-5.6 3.7 1.8-6.5-5.2-4.1 6.6-.3z"/>',
    folder: '<path d="M3 6.5A1.5 1.5 0 0 1 4.5 5H9l2 2.5h8.5A1.5 1.5 0 0 1 21 9v9.5a1.5 1.5 0 0 1-1.5 1.5h-15A1.5 1.5 0 0 1 3 18.5z"/>',
    save: '<path d="M4 4h13l3 3v13H4z"/><path d="M8 4v5h7V4M7 20v-6h10v6"/>',
    export: '<path d="M12 3v12M7.5 7.5L12 3l4.5 4.5M5 13v7h14v-7"/>',
    app: '<rect x="3" y="4.5" width="18" height="15" rx="1.5"/><path d="M3 9h18"/>' +
      '<circle cx="6" cy="6.8" r="0.6" fill="currentColor"/><circle cx="8.5" cy="6.8" r="0.6" fill="currentColor"/>',
    home: '<path d="M3 11.5L12 4l9 7.5M5.5 9.5V20h13V9.5M10 20v-6h4v6"/>',
  };
  const body = Object.entries(S).map(([id, d]) => `<symbol id="-${id}" viewBox="0 0 24 24">${d}</symbol>`).join('');
  const e = doc.body.ap(El('div', '', { id: 'icons' }));
  e.innerHTML = '<svg xmlns="http://www.w3.org/2000/svg" fill="none" stroke="currentColor" stroke-width="2" ' +
    `stroke-linecap="round" stroke-linejoin="round">${body}</svg>`;
})();
