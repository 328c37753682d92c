// Oracle of the number conversions (JSNumberTextTest): each input line is
// "<16 hex digits of a double>\t<the hex digits of a text's bytes>"; each
// output line is
// "<bits of Number(text)> <String(x)> <x | 0> <x >>> 0>" for that double x.
'use strict';
const fs = require('fs');

const lines = fs.readFileSync(process.argv[2], 'latin1').split('\n');
const view = new DataView(new ArrayBuffer(8));
const out = [];
for (const line of lines) {
    if (line === '') continue;
    const tab = line.indexOf('\t');
    view.setUint32(0, parseInt(line.slice(0, 8), 16));
    view.setUint32(4, parseInt(line.slice(8, 16), 16));
    const x = view.getFloat64(0);
    view.setFloat64(0, Number(Buffer.from(line.slice(tab + 1), 'hex').toString('latin1')));
    const bits = view.getUint32(0).toString(16).padStart(8, '0') + view.getUint32(4).toString(16).padStart(8, '0');
    out.push(`${bits} ${String(x)} ${x | 0} ${x >>> 0}`);
}
process.stdout.write(out.join('\n') + '\n');
