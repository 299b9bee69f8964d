// One gzip member inflated, for a browser that has no DecompressionStream.
// The inflater is tiny-inflate 1.0.3, under its own licence:
/* tiny-inflate licence */
const velmoraGunzip = (() => {
  'use strict';
  const module = {};
  /* tiny-inflate */
  const inflate = module.exports;

  const damaged = () => new Error("the page's data is damaged");
  // The member's header (RFC 1952): its fixed ten bytes, then whatever its flags say follows.
  const FHCRC = 2, FEXTRA = 4, FNAME = 8, FCOMMENT = 16;
  return (bytes) => {
    if (bytes.length < 18 || bytes[0] !== 0x1f || bytes[1] !== 0x8b || bytes[2] !== 8) throw damaged();
    const flags = bytes[3];
    let at = 10;
    if (flags & FEXTRA) at += 2 + (bytes[at] | (bytes[at + 1] << 8));
    for (const flag of [FNAME, FCOMMENT]) {
      if (!(flags & flag)) continue;
      while (at < bytes.length && bytes[at] !== 0) at++;
      at++;
    }
    if (flags & FHCRC) at += 2;
    const end = bytes.length - 8;
    if (at > end) throw damaged();
    // The trailer gives the size inflated (modulo 2^32); one byte more shows a member that runs over it.
    const size = new DataView(bytes.buffer, bytes.byteOffset + end + 4, 4).getUint32(0, true);
    const out = inflate(bytes.subarray(at, end), new Uint8Array(size + 1));
    if (out.length !== size) throw damaged();
    return out;
  };
})();
