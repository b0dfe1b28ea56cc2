"""The fields of a Windows shortcut (.lnk, the shell link format) that the
installer's tests look at: the target's path, the working folder and the
arguments."""
import struct

HAS_TARGET_ID_LIST = 0x01
HAS_LINK_INFO = 0x02
IS_UNICODE = 0x80
# The optional strings, in the order they follow one another.
STRINGS = [(0x04, "name"), (0x08, "relative_path"), (0x10, "working_folder"),
           (0x20, "arguments"), (0x40, "icon_location")]
HEADER_SIZE = 0x4C


def _c_string(data, at, encoding):
    if encoding == "utf-16-le":
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode(encoding)
    return data[at:data.index(b"\0", at)].decode(encoding, errors="replace")


def _target(info):
    """The local path the link info holds, Unicode where given."""
    header_size, flags = struct.unpack_from("<II", info, 4)
    if not flags & 1:  # VolumeIDAndLocalBasePath
        return ""
    base_at, _, _, suffix_at = struct.unpack_from("<IIII", info, 0x10)
    if header_size >= 0x24:
        base_at, suffix_at = struct.unpack_from("<II", info, 0x1C)
        return _c_string(info, base_at, "utf-16-le") + _c_string(info, suffix_at, "utf-16-le")
    return _c_string(info, base_at, "cp1252") + _c_string(info, suffix_at, "cp1252")


def read_shell_link(data):
    """The fields of the .lnk file's bytes, as a dict: target, and those of
    STRINGS it holds (with the terminating zeros some writers count left out)."""
    size, = struct.unpack_from("<I", data, 0)
    if size != HEADER_SIZE:
        raise ValueError(f"not a shell link: header size {size}")
    flags, = struct.unpack_from("<I", data, 0x14)
    fields = {"target": ""}
    at = HEADER_SIZE
    if flags & HAS_TARGET_ID_LIST:
        id_list_size, = struct.unpack_from("<H", data, at)
        at += 2 + id_list_size
    if flags & HAS_LINK_INFO:
        info_size, = struct.unpack_from("<I", data, at)
        fields["target"] = _target(data[at:at + info_size])
        at += info_size
    unicode = flags & IS_UNICODE
    for flag, name in STRINGS:
        if not flags & flag:
            continue
        count, = struct.unpack_from("<H", data, at)
        at += 2
        length = count * 2 if unicode else count
        text = data[at:at + length].decode("utf-16-le" if unicode else "cp1252", errors="replace")
        fields[name] = text.rstrip("\0")
        at += length
    return fields
