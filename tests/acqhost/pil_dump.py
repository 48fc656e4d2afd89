"""Prints what Pillow reads from an image file, as one JSON object.

usage: pil_dump.py FILE

{"format": "TIFF", "pages": [{"mode": "I;16", "size": [w, h],
  "info": {text chunks and the like, as strings},
  "tags": {"270": ..., TIFF tags as strings or lists},
  "samples": [every sample, row after row, channel after channel]}]}
"""

import json
import sys

from PIL import Image


def plain(value):
    if isinstance(value, bytes):
        return value.decode("latin-1")
    if isinstance(value, (tuple, list)):
        return [plain(v) for v in value]
    if isinstance(value, (int, float, str)) or value is None:
        return value
    return str(value)


def page(image):
    samples = []
    for pixel in image.getdata():
        if isinstance(pixel, tuple):
            samples.extend(pixel)
        else:
            samples.append(pixel)
    tags = {}
    if hasattr(image, "tag_v2"):
        for key, value in image.tag_v2.items():
            tags[str(key)] = plain(value)
    info = {str(k): plain(v) for k, v in image.info.items() if isinstance(k, str)}
    return {"mode": image.mode, "size": list(image.size), "info": info, "tags": tags,
            "samples": samples}


def main():
    image = Image.open(sys.argv[1])
    pages = []
    for index in range(getattr(image, "n_frames", 1)):
        image.seek(index)
        pages.append(page(image))
    print(json.dumps({"format": image.format, "pages": pages}))


main()
