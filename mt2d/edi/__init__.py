"""EDI files (SEG MT/EMAP interchange format, impedance section): the reader
as real writers produce them (read), its text layer of sections, keys and
numbers (text), and the writer of the standard sections (write)."""
from mt2d.edi.read import read_edi, read_edi_folder
from mt2d.edi.write import edi_text, write_edi

__all__ = ["read_edi", "read_edi_folder", "edi_text", "write_edi"]
