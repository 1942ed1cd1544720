"""Reads what the release checks need from a 32-bit Windows PE file: the time stamps, the
DLL characteristics, the symbol table, the certificate table and named resources.

    image = PeImage(path)        # ValueError when the file is no PE image (PeImage(name, data): bytes)
    image.time_stamp             # COFF header's TimeDateStamp
    image.export_time_stamp      # the export directory's TimeDateStamp (None without exports)
    image.certificate_table      # (file offset, size) of the Authenticode signature, or None
    image.resource("KVSHLEXT", "KV_SHL")   # the bytes of a resource named by strings, or None
    image.checksum_offset        # file offset of the optional header's CheckSum
    pe_checksum(data, offset)    # the CheckSum of the image bytes DATA (offset: its field's)
"""
import struct

IMAGE_DLLCHARACTERISTICS_NO_SEH = 0x0400
DIRECTORY_EXPORT = 0
DIRECTORY_RESOURCE = 2
DIRECTORY_SECURITY = 4


class PeImage:
    def __init__(self, path, data=None):
        """The image in the file PATH, or in the bytes DATA (PATH then names it in errors)."""
        if data is None:
            with open(path, "rb") as f:
                data = f.read()
        self.data = data
        data = self.data
        if data[:2] != b"MZ" or len(data) < 0x40:
            raise ValueError(f"{path}: not a Windows program")
        pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[pe:pe + 4] != b"PE\0\0":
            raise ValueError(f"{path}: not a PE image")
        coff = pe + 4
        (_, self.section_count, self.time_stamp, self.symbol_table, self.symbol_count,
         optional_size, _) = struct.unpack_from("<HHIIIHH", data, coff)
        optional = coff + 20
        if struct.unpack_from("<H", data, optional)[0] != 0x10B:
            raise ValueError(f"{path}: not a 32-bit PE image")
        self.checksum_offset = optional + 64
        self.dll_characteristics = struct.unpack_from("<H", data, optional + 70)[0]
        directory_count = struct.unpack_from("<I", data, optional + 92)[0]
        self.directories = [struct.unpack_from("<II", data, optional + 96 + 8 * i)
                            for i in range(directory_count)]
        self.sections = []
        for i in range(self.section_count):
            header = optional + optional_size + 40 * i
            name = data[header:header + 8].rstrip(b"\0").decode("latin-1")
            virtual_size, address, raw_size, raw_offset = struct.unpack_from("<IIII", data, header + 8)
            self.sections.append((name, address, max(virtual_size, raw_size), raw_offset))

    def directory(self, index):
        """(address, size) of a data directory, or None when it is empty."""
        if index >= len(self.directories) or self.directories[index] == (0, 0):
            return None
        return self.directories[index]

    def offset(self, address):
        """The file offset of a relative virtual address."""
        for _, start, size, raw_offset in self.sections:
            if start <= address < start + size:
                return raw_offset + address - start
        raise ValueError(f"address {address:#x} lies in no section")

    @property
    def export_time_stamp(self):
        exports = self.directory(DIRECTORY_EXPORT)
        if exports is None:
            return None
        return struct.unpack_from("<I", self.data, self.offset(exports[0]) + 4)[0]

    @property
    def certificate_table(self):
        """The certificate table's file offset and size (its address is a file offset)."""
        return self.directory(DIRECTORY_SECURITY)

    @property
    def unsigned_size(self):
        """The file's size without its certificate table (which lies at the end)."""
        table = self.certificate_table
        return table[0] if table else len(self.data)

    def resource(self, type_name, name):
        """The bytes of the first language of the resource TYPE_NAME/NAME (each a string, or a
        number for a numbered one: the manifest is resource(24, 1))."""
        directory = self.directory(DIRECTORY_RESOURCE)
        if directory is None:
            return None
        base = self.offset(directory[0])
        entry = self._entry(base, 0, type_name)
        if entry is not None:
            entry = self._entry(base, entry, name)
        if entry is None:
            return None
        languages = struct.unpack_from("<HH", self.data, base + entry + 12)
        if sum(languages) == 0:
            return None
        data_entry = struct.unpack_from("<I", self.data, base + entry + 20)[0] & 0x7FFFFFFF
        address, size = struct.unpack_from("<II", self.data, base + data_entry)
        start = self.offset(address)
        return self.data[start:start + size]

    def _entry(self, base, table, name):
        """The offset of the subdirectory NAME (a string or a number) in the directory table at TABLE."""
        named, numbered = struct.unpack_from("<HH", self.data, base + table + 12)
        for i in range(named + numbered):
            name_field, target = struct.unpack_from("<II", self.data, base + table + 16 + 8 * i)
            if not target & 0x80000000:
                continue
            if isinstance(name, int):
                if name_field == name:
                    return target & 0x7FFFFFFF
            elif name_field & 0x80000000:
                text = base + (name_field & 0x7FFFFFFF)
                length = struct.unpack_from("<H", self.data, text)[0]
                if self.data[text + 2:text + 2 + 2 * length].decode("utf-16-le").upper() == name.upper():
                    return target & 0x7FFFFFFF
        return None


def pe_checksum(data, checksum_offset):
    """The image checksum as the loader computes it: the file's 16-bit words summed with their
    carries folded back (the CheckSum field itself counted as 0), plus the file's length."""
    total = 0
    padded = data + b"\0" * (len(data) & 1)
    words = struct.unpack_from(f"<{len(padded) // 2}H", padded)
    skip = checksum_offset // 2
    for index, word in enumerate(words):
        if index == skip or index == skip + 1:
            continue
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total + (total >> 16) & 0xFFFF) + len(data) & 0xFFFFFFFF
