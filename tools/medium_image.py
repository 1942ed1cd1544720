"""The volume labels of a CD image (ISO 9660 with Joliet): the primary volume descriptor's, which
DOS and Rock Ridge readers see, and the Joliet descriptor's, which Windows reads. Joliet holds 16
characters and the primary descriptor 32, so a longer label differs between the two.
"""
SECTOR = 2048
FIRST_DESCRIPTOR = 16
JOLIET_ESCAPES = (b"%/@", b"%/C", b"%/E")  # UCS-2 levels 1 to 3


class Labels:
    def __init__(self, primary, joliet):
        self.primary = primary  # the primary volume descriptor's label ("" when there is none)
        self.joliet = joliet    # the Joliet descriptor's, or None without Joliet

    def failures(self):
        if self.joliet is None or self.joliet == self.primary:
            return []
        return [f"image: the primary volume label {self.primary!r} and the Joliet label {self.joliet!r} differ"
                " (Windows reads the Joliet one; labels of 16 characters or fewer are the same in both)"]


def volume_labels(image):
    """The labels of the CD image IMAGE, read from its volume descriptors."""
    primary, joliet = "", None
    with open(image, "rb") as f:
        for sector in range(FIRST_DESCRIPTOR, FIRST_DESCRIPTOR + 32):
            f.seek(sector * SECTOR)
            descriptor = f.read(SECTOR)
            if len(descriptor) < SECTOR or descriptor[1:6] != b"CD001" or descriptor[0] == 255:
                break
            identifier = descriptor[40:72]
            if descriptor[0] == 1:
                primary = identifier.decode("ascii", "replace").rstrip(" ")
            elif descriptor[0] == 2 and descriptor[88:91] in JOLIET_ESCAPES:
                joliet = identifier.decode("utf-16-be", "replace").rstrip(" \0")
    return Labels(primary, joliet)
