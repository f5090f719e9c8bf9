// Veska's page filter: hides advertising elements and skips video ads on YouTube. The host runs
// one of the two pieces below in a tab's top-level document, never both together; each piece
// runs from its marker line to the next marker or the end of the file.
// --- removal call ---
window[Symbol.for('veska.content.filter')]?.()
// --- installer ---
(() => {
    const key = Symbol.for('veska.content.filter');
    const root = document.documentElement;
    if (window[key] !== undefined || !root) return;

    // The bare embed domain counts as YouTube here: embedded players show ads too. A name with
    // the root's trailing dot is the same host; a second dot makes another name.
    const host = location.hostname.replace(/\.$/, '');
    const youtube = ['youtube.com', 'youtube-nocookie.com'].some(
        (domain) => host === domain || host.endsWith('.' + domain));

    const hide = '{display:none!important}';
    const genericAds = [
        'ins.adsbygoogle',
        'iframe[src*="//tpc.googlesyndication.com/"]',
        'iframe[id^="google_ads_iframe_"]',
        '[id^="div-gpt-ad-"]',
        '[id^="google_ads_iframe_"]',
        '[id^="taboola-"]',
        '[data-ad-slot][data-ad-client]',
        '[data-ad-unit-path]',
        '.OUTBRAIN',
        '.trc_rbox',
        '.ad-banner',
        '.ad-container',
        '.ad-wrapper',
        '.ad-slot',
        '.ad-unit',
        '.advertisement',
        '.advertising-container',
        '.adsbygoogle',
        '.sponsored-ad',
        '.ad-leaderboard',
        '.ad-sidebar',
        '#ad-banner',
        '#ad-container',
        '#ad-leaderboard',
        '#ad-top',
        '#ad-bottom',
        '#google_ads_frame1',
        '.ad-placement',
        '.banner-ad',
        '.display-ad',
        '.werbebanner',
        '.werbeanzeige',
        '.werbung-container',
        '[aria-label="Advertisement"]',
        '[aria-label="Werbung"]',
    ];
    const youtubeAds = [
        'ytd-ad-slot-renderer',
        'ytd-display-ad-renderer',
        'ytd-in-feed-ad-layout-renderer',
        'ytd-promoted-sparkles-web-renderer',
        'ytd-promoted-video-renderer',
        'ytd-search-pyv-renderer',
        'ytd-action-companion-ad-renderer',
        'ytd-companion-slot-renderer',
        'ytd-banner-promo-renderer',
        'ytd-rich-item-renderer:has(ytd-ad-slot-renderer)',
        'ytm-promoted-sparkles-web-renderer',
        'ytm-ad-slot-renderer',
        '#masthead-ad',
        '#player-ads',
        '.ytp-ad-overlay-container',
        '.ytp-ad-image-overlay',
        '.ytp-ad-overlay-slot',
        '.ytp-ad-player-overlay-flyout-cta',
    ];

    const style = document.createElement('style');
    style.textContent =
        genericAds.join(',') + hide + (youtube ? '\n' + youtubeAds.join(',') + hide : '');
    (document.head ?? root).appendChild(style);

    let observer = null;
    let timer = 0;
    if (youtube) {
        const playerSelector = '#movie_player,.html5-video-player';
        const skipSelector =
            '.ytp-skip-ad-button:not([disabled]),.ytp-ad-skip-button-modern:not([disabled]),' +
            '.ytp-ad-skip-button:not([disabled]),.ytp-ad-skip-button-slot button:not([disabled])';
        const markerSelector = '.ytp-ad-preview-container,.ytp-ad-text,.ytp-ad-duration-remaining';
        const clickGapMs = 1000;
        const longestJumpedAd = 180;
        const leastRemaining = 0.25;
        const seekableTolerance = 0.15;
        const jumpBeforeEnd = 0.1;
        const haveCurrentData = 2;

        let player = null;
        let clickedButton = null;
        let clickedAt = 0;

        const check = () => {
            // Players are replaced as YouTube navigates inside the page: follow the current one.
            const found = document.querySelector(playerSelector);
            if (found !== player) {
                observer.disconnect();
                player = found;
                if (player) observer.observe(player, { attributes: true, attributeFilter: ['class'] });
            }
            if (!player || !player.classList.contains('ad-showing')) return;

            const button = player.querySelector(skipSelector);
            if (button && button.getClientRects().length > 0 &&
                getComputedStyle(button).visibility === 'visible') {
                const now = performance.now();
                if (button !== clickedButton || now - clickedAt > clickGapMs) {
                    clickedButton = button;
                    clickedAt = now;
                    button.click();
                }
                return;
            }

            const video = player.querySelector('video.html5-main-video');
            if (!video || video.paused || video.ended || video.readyState < haveCurrentData ||
                !player.querySelector(markerSelector)) {
                return;
            }
            const d = video.duration;
            const seekable = video.seekable;
            if (Number.isFinite(d) && d > 0 && d <= longestJumpedAd &&
                d - video.currentTime > leastRemaining && seekable.length > 0 &&
                seekable.end(seekable.length - 1) >= d - seekableTolerance) {
                try {
                    video.currentTime = d - jumpBeforeEnd;
                } catch {
                    // A media element can refuse the seek; the next check tries again.
                }
            }
        };

        observer = new MutationObserver(check);
        timer = setInterval(check, 450);
        check();
    }

    window[key] = () => {
        style.remove();
        observer?.disconnect();
        clearInterval(timer);
        delete window[key];
    };
})();
