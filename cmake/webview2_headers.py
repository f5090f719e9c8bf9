#!/usr/bin/env python3
"""Headers made at build time from the restored WebView2 SDK, never kept in the repository.

  webview2_headers.py uuids WebView2.h WebView2EnvironmentOptions.h OUT
      __CRT_UUID_DECL for every interface of WebView2.h (mingw-w64 knows __uuidof only through
      these; the SDK's MIDL_INTERFACE carries the id as an attribute that GCC drops), and the
      browser version the SDK targets (VESKA_WEBVIEW2_TARGET_VERSION).
  webview2_headers.py stubs WebView2.h OUT INTERFACE...
      For each named interface a class Stub_<name> that implements every method of it and of its
      bases (IUnknown's aside) with E_NOTIMPL, and stub_has_iid(iid) for its whole chain: the
      simulated runtime of the tests derives from them and overrides what it does.
"""

import re
import sys

INTERFACE = re.compile(
    r'MIDL_INTERFACE\("([0-9a-fA-F-]{36})"\)\s*\n\s*(\w+)\s*:\s*public\s+(\w+)\s*\{\s*public:(.*?)\n    \};',
    re.S)
METHOD = re.compile(r'virtual\s+(?:/\*.*?\*/\s*)*HRESULT\s+STDMETHODCALLTYPE\s+(\w+)\s*\((.*?)\)\s*=\s*0;',
                    re.S)
COMMENT = re.compile(r'/\*.*?\*/', re.S)


def interfaces(text):
    found = {}
    for match in INTERFACE.finditer(text):
        uuid, name, base, body = match.groups()
        methods = []
        for method in METHOD.finditer(body):
            params = ' '.join(COMMENT.sub('', method.group(2)).split())
            methods.append((method.group(1), params))
        found[name] = (uuid, base, methods)
    return found


def uuid_decl(name, uuid):
    parts = uuid.split('-')
    data4 = parts[3] + parts[4]
    bytes_ = ', '.join('0x' + data4[i:i + 2] for i in range(0, 16, 2))
    return f'__CRT_UUID_DECL({name}, 0x{parts[0]}, 0x{parts[1]}, 0x{parts[2]}, {bytes_})'


def write_uuids(header, options_header, out):
    text = open(header, encoding='utf-8').read()
    version = re.search(r'#define\s+CORE_WEBVIEW_TARGET_PRODUCT_VERSION\s+L"([^"]+)"',
                        open(options_header, encoding='utf-8').read())
    lines = ['#pragma once', '// Made by cmake/webview2_headers.py from the restored SDK.',
             '#include <_mingw.h>', '#include "WebView2.h"']
    lines += [uuid_decl(name, uuid) for name, (uuid, _, _) in interfaces(text).items()]
    lines.append(f'#define VESKA_WEBVIEW2_TARGET_VERSION L"{version.group(1) if version else ""}"')
    write(out, lines)


def unnamed(params):
    """The parameter list without names, so that an unused parameter warns of nothing."""
    if params in ('', 'void'):
        return ''
    kept = []
    for param in params.split(','):
        param = param.strip()
        name = re.search(r'(\w+)\s*(\[\s*\])?$', param)
        kept.append(param[:name.start(1)].rstrip() if name and param[:name.start(1)].strip()
                    else param)
    return ', '.join(kept)


def write_stubs(header, out, names):
    found = interfaces(open(header, encoding='utf-8').read())
    lines = ['#pragma once', '#pragma GCC system_header',
             '// Made by cmake/webview2_headers.py from the restored SDK.',
             '#include "WebView2.h"', '#include "webview2_uuids.h"', '']
    for name in names:
        chain = []
        current = name
        while current in found:
            chain.append(current)
            current = found[current][1]
        lines.append(f'struct Stub_{name} : {name} {{')
        for member in reversed(chain):
            for method, params in found[member][2]:
                lines.append(f'    HRESULT STDMETHODCALLTYPE {method}({unnamed(params)}) override '
                             '{ return E_NOTIMPL; }')
        checks = ' || '.join(f'iid == __uuidof({member})' for member in chain + ['IUnknown'])
        lines.append(f'    static bool stub_has_iid(REFIID iid) {{ return {checks}; }}')
        lines.append('};')
        lines.append('')
    write(out, lines)


def write(out, lines):
    text = '\n'.join(lines) + '\n'
    try:
        if open(out, encoding='utf-8').read() == text:
            return
    except OSError:
        pass
    with open(out, 'w', encoding='utf-8') as f:
        f.write(text)


if __name__ == '__main__':
    if sys.argv[1] == 'uuids':
        write_uuids(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        write_stubs(sys.argv[2], sys.argv[3], sys.argv[4:])
