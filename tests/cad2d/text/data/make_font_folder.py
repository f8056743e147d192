# Builds a flat folder of fonts for the catalogue tests from Debian's DejaVu files:
#   DejaVuSans.ttf, dejavuserif-bold.ttf  plain faces (names of mixed case, to test the sort order)
#   Trio.ttc                              a collection of three faces
#   Digits.ttf                            a face without "A": no entry
#   Cubic.otf                             a CFF face whose "A" is drawn with cubic segments
#   notes.txt, nested/                    not fonts; the nested face must not be listed
import os
import shutil
import sys

from fontTools import subset
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.ttLib import TTCollection, TTFont

src = '/usr/share/fonts/truetype/dejavu/'
out = sys.argv[1]
os.makedirs(os.path.join(out, 'nested'), exist_ok=True)
shutil.copy(src + 'DejaVuSans.ttf', os.path.join(out, 'DejaVuSans.ttf'))
shutil.copy(src + 'DejaVuSerif-Bold.ttf', os.path.join(out, 'dejavuserif-bold.ttf'))
shutil.copy(src + 'DejaVuSans.ttf', os.path.join(out, 'nested', 'Hidden.ttf'))
with open(os.path.join(out, 'notes.txt'), 'w') as f:
    f.write('not a font\n')

collection = TTCollection()
collection.fonts = [TTFont(src + n) for n in ('DejaVuSansMono.ttf', 'DejaVuSansMono-Bold.ttf', 'DejaVuSerif.ttf')]
collection.save(os.path.join(out, 'Trio.ttc'))

options = subset.Options()
options.notdef_outline = True
options.drop_tables += ['FFTM']
digits = TTFont(src + 'DejaVuSans.ttf')
sub = subset.Subsetter(options)
sub.populate(unicodes=range(0x30, 0x3a))
sub.subset(digits)
digits.save(os.path.join(out, 'Digits.ttf'))


def charstring(width, draw):
    pen = T2CharStringPen(width, None)
    draw(pen)
    return pen.getCharString()


def notdef(pen):
    pen.moveTo((50, 0))
    pen.lineTo((450, 0))
    pen.lineTo((450, 700))
    pen.lineTo((50, 700))
    pen.closePath()


def letter(pen):
    # Two cubic segments over a straight base.
    pen.moveTo((100, 0))
    pen.curveTo((100, 400), (500, 400), (500, 0))
    pen.curveTo((450, -100), (150, -100), (100, 0))
    pen.closePath()


fb = FontBuilder(1000, isTTF=False)
fb.setupGlyphOrder(['.notdef', 'A', 'space'])
fb.setupCharacterMap({0x41: 'A', 0x20: 'space'})
fb.setupCFF('CubicTest-Regular', {'FullName': 'Cubic Test'},
            {'.notdef': charstring(500, notdef), 'A': charstring(600, letter), 'space': charstring(250, lambda p: None)},
            {})
fb.setupHorizontalMetrics({'.notdef': (500, 50), 'A': (600, 100), 'space': (250, 0)})
fb.setupHorizontalHeader(ascent=800, descent=-200)
fb.setupNameTable({'familyName': 'Cubic Test', 'styleName': 'Regular'})
fb.setupOS2(sTypoAscender=800, usWinAscent=800, usWinDescent=200)
fb.setupPost()
fb.save(os.path.join(out, 'Cubic.otf'))
