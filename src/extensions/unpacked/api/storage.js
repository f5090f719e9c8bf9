  // storage: each area's calls go to Veska, which keeps the extension's storage.
  let watching = false;
  const [onChanged, changed] = makeEvent(() => watch());
  const areaEvents = {};
  function watch() {
    if (watching) return;
    watching = true;
    let since = -1;
    const next = () => ask({ kind: 'watch', since }).then((answer) => {
      if (since >= 0) {
        for (const change of answer.changes) {
          changed(change.changes, change.area);
          if (areaEvents[change.area]) areaEvents[change.area][1](change.changes);
        }
      }
      since = answer.last;
      next();
    }, report);
    next();
  }
  function area(name) {
    const call = (operation) => callable((argument) => ask({
      kind: 'storage', area: name, operation,
      argument: argument === undefined ? null : parse(stringify(argument)),
    }).then((value) => (operation === 'get' || operation === 'getBytesInUse' ? value : undefined)));
    areaEvents[name] = makeEvent(() => watch());
    return ({
      get: call('get'), set: call('set'), remove: call('remove'), clear: call('clear'),
      getBytesInUse: call('getBytesInUse'), onChanged: areaEvents[name][0],
    });
  }
  const storage = ({ local: area('local'), sync: area('sync'), session: area('session'), onChanged });
  chrome.storage = storage;
