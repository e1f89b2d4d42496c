# SPDX-License-Identifier: BSD-2-Clause
"""_options.py: the types of frame()'s and Stream's options, for type checkers."""

from typing import Literal, Union

# A method: an identifier (2004), its decimal spelling ("2004") or a short name.
MethodArg = Union[int, str]
# The field frame() keeps.
Keep = Literal["top", "bottom"]
# The field a Stream keeps: by the field order, forced, or each frame by its own.
StreamKeep = Literal["auto", "top", "bottom", "per-frame"]
# One output per input frame, or two (one per field).
Rate = Literal["frame", "field"]
# A stream's field order; "mixed": each frame gives its own.
FieldOrder = Literal["tff", "bff", "progressive", "mixed"]
# A frame's own field order in a mixed stream (None: unknown, taken as top field first).
FrameOrder = Literal["tff", "bff", "progressive", None]
