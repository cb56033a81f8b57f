#!/usr/bin/env python3
"""Whether a result file written from an HTML template holds only the markup
of its template: every element and attribute of the result is one the
template's own lines write, there is no script, and the text is code page
866 as the template's <meta charset> says.

    markup_check.py TEMPLATE RESULT

Exit status 1 names the first element or attribute that a value brought in.
"""
import sys
from html.parser import HTMLParser


class Markup(HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.tags, self.attributes, self.scripts = set(), set(), 0

    def handle_starttag(self, tag, attrs):
        self.tags.add(tag)
        self.attributes.update(name for name, _ in attrs)
        self.scripts += tag == 'script'

    handle_startendtag = handle_starttag


def markup(text):
    m = Markup()
    m.feed(text)
    m.close()
    return m


template = open(sys.argv[1], encoding='cp866').read()
result = open(sys.argv[2], encoding='cp866').read()
own = markup('\n'.join(l for l in template.splitlines() if not l.startswith(';')))
got = markup(result)
for tag in sorted(got.tags - own.tags):
    sys.exit(f'markup_check: an element the template does not write: <{tag}>')
for name in sorted(got.attributes - own.attributes):
    sys.exit(f'markup_check: an attribute the template does not write: {name}')
if got.scripts:
    sys.exit('markup_check: a script in the result')
if 'charset="ibm866"' not in result:
    sys.exit('markup_check: the result does not declare code page 866')
print('markup_check: only the template\'s own markup')
