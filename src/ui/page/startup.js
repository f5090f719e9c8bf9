// The page's start, after every part has been declared. This file is joined last.

clock();
setInterval(clock, 15000);
protectUI();
shortcuts();
add();
post('ready');
requestAnimationFrame(landscape);
