"""Facts of a 32-bit PE file read from its bytes: the COFF header's time stamp and symbol count, the
sections, the data directories and the resources (type, id, language -> bytes), and the version
resource's tree (fixed numbers and strings)."""

import struct


class Pe:
    def __init__(self, data):
        self.data = data
        if data[:2] != b"MZ":
            raise ValueError("no MZ header")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError("no PE signature")
        (self.machine, count, self.timestamp, self.symbol_table, self.symbol_count, optional_size,
         self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError("not a PE32 optional header")
        directory_count = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(directory_count)]
        self.sections = []
        for i in range(count):
            at = optional + optional_size + 40 * i
            name = data[at:at + 8].rstrip(b"\0").decode("ascii", "replace")
            vsize, rva, raw_size, raw = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((name, rva, max(vsize, raw_size), raw))
        self.resources = {}
        rva, size = self.directories[2] if directory_count > 2 else (0, 0)
        if rva:
            self._walk(self.offset(rva), 0, ())

    def offset(self, rva):
        for _, start, size, raw in self.sections:
            if start <= rva < start + size:
                return raw + rva - start
        raise ValueError("RVA %#x outside the sections" % rva)

    def _walk(self, base, at, path):
        named, ids = struct.unpack_from("<HH", self.data, base + at + 12)
        for i in range(named + ids):
            name, target = struct.unpack_from("<II", self.data, base + at + 16 + 8 * i)
            key = path + (name if not name & 0x80000000 else "name@%x" % (name & 0x7FFFFFFF),)
            if target & 0x80000000:
                self._walk(base, target & 0x7FFFFFFF, key)
            else:
                rva, size = struct.unpack_from("<II", self.data, base + target)
                start = self.offset(rva)
                self.resources[key] = self.data[start:start + size]

    def resource(self, rtype, rid):
        """The bytes of resource (type, id) in whichever language it has, or None."""
        for key, value in self.resources.items():
            if key[:2] == (rtype, rid):
                return value
        return None


def version_info(blob):
    """(file version, product version) as dotted text from VS_FIXEDFILEINFO, and the strings of
    every string table as a dict."""
    strings = {}
    fixed = None

    def block(at):
        nonlocal fixed
        length, value_length, value_type = struct.unpack_from("<HHH", blob, at)
        end = at + length
        key_end = at + 6
        while blob[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = blob[at + 6:key_end].decode("utf-16-le")
        pos = (key_end + 2 + 3) & ~3
        if key == "VS_VERSION_INFO":
            signature, _, fms, fls, pms, pls = struct.unpack_from("<IIIIII", blob, pos)
            if signature != 0xFEEF04BD:
                raise ValueError("bad VS_FIXEDFILEINFO signature")
            dotted = lambda ms, ls: "%d.%d.%d.%d" % (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)
            fixed = (dotted(fms, fls), dotted(pms, pls))
        value_bytes = value_length * 2 if value_type == 1 else value_length
        if value_type == 1 and value_length:
            strings[key] = blob[pos:pos + value_bytes].decode("utf-16-le").rstrip("\0")
        pos = (pos + value_bytes + 3) & ~3
        while pos < end:
            pos = (block(pos) + 3) & ~3
        return end

    block(0)
    return fixed, strings


def string_table(blob):
    """The 16 strings of one RT_STRING block."""
    strings, at = [], 0
    while len(strings) < 16 and at + 2 <= len(blob):
        length = struct.unpack_from("<H", blob, at)[0]
        strings.append(blob[at + 2:at + 2 + 2 * length].decode("utf-16-le"))
        at += 2 + 2 * length
    return strings
