  // i18n: the messages come with the script, from the user's language down to the default.
  const messages = veska.messages || {};
  const i18n = ({
    getMessage(name, substitutions) {
      const message = messages[String(name).toLowerCase()];
      if (message === undefined) return '';
      const list = substitutions === undefined ? [] : Array.isArray(substitutions) ? substitutions : [substitutions];
      return message.replace(/\$(\$|[1-9])/g, (all, which) =>
        which === '$' ? '$' : (list[which - 1] === undefined ? '' : String(list[which - 1])));
    },
    getUILanguage() { return veska.uiLanguage; },
    getAcceptLanguages: callable(() => [veska.uiLanguage]),
  });
  chrome.i18n = i18n;
  chrome.extension = ({ getURL: runtime.getURL });
