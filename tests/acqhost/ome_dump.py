"""Prints what tifffile (Debian's python3-tifffile) reads from an OME-TIFF,
as one JSON object; the OME-XML is parsed by Python's own XML parser first,
which fails (exit 1) on XML that is not well-formed.

usage: ome_dump.py FILE

{"is_ome": true, "is_bigtiff": false, "pages": N, "shape": [T, Y, X(, 3)],
 "dtype": "uint16", "axes": "TYX", "pixels": {the Pixels attributes},
 "channels": [{the Channel attributes}], "tiffdata": [{...}],
 "image": {the Image attributes}, "acquisitionDate": "...",
 "planes": [{the Plane attributes, "annotation": {K: value}}],
 "times": [[TheT, DeltaT, DeltaTUnit] of every plane, as tifffile's xml2dict reads them],
 "otherDescriptions": [pages after the first that carry an ImageDescription],
 "samples": [[every sample of plane t, row after row, channel after channel]]}
"""

import json
import sys
import xml.etree.ElementTree as ElementTree

import tifffile

OME = "{http://www.openmicroscopy.org/Schemas/OME/2016-06}"


def main():
    with tifffile.TiffFile(sys.argv[1]) as tif:
        others = [page.index for page in tif.pages[1:] if "ImageDescription" in page.tags]
    with tifffile.TiffFile(sys.argv[1]) as tif:
        description = tif.pages[0].description
        root = ElementTree.fromstring(description.encode("utf-8"))
        image = root.find(OME + "Image")
        pixels = image.find(OME + "Pixels")
        annotations = {}
        for annotation in root.iter(OME + "MapAnnotation"):
            annotations[annotation.get("ID")] = {
                "namespace": annotation.get("Namespace"),
                "values": {m.get("K"): m.text for m in annotation.iter(OME + "M")},
            }
        planes = []
        for plane in pixels.findall(OME + "Plane"):
            entry = dict(plane.attrib)
            refs = [r.get("ID") for r in plane.findall(OME + "AnnotationRef")]
            entry["annotation"] = annotations.get(refs[0]) if refs else None
            planes.append(entry)
        ome = tifffile.xml2dict(tif.ome_metadata)["OME"]["Image"]["Pixels"].get("Plane", [])
        times = [[p["TheT"], p["DeltaT"], p["DeltaTUnit"]]
                 for p in (ome if isinstance(ome, list) else [ome])]
        series = tif.series[0]
        data = series.asarray()
        if data.ndim == len(series.shape) and series.shape[0] == len(planes):
            per_plane = [data[t].reshape(-1).tolist() for t in range(len(planes))]
        else:
            per_plane = [data.reshape(-1).tolist()]
        date = image.find(OME + "AcquisitionDate")
        print(json.dumps({
            "is_ome": tif.is_ome,
            "is_bigtiff": tif.is_bigtiff,
            "pages": len(tif.pages),
            "series": len(tif.series),
            "kind": series.kind,
            "shape": list(series.shape),
            "dtype": str(series.dtype),
            "axes": series.axes,
            "image": dict(image.attrib),
            "acquisitionDate": date.text if date is not None else None,
            "pixels": dict(pixels.attrib),
            "channels": [dict(c.attrib) for c in pixels.findall(OME + "Channel")],
            "tiffdata": [dict(t.attrib) for t in pixels.findall(OME + "TiffData")],
            "planes": planes,
            "times": times,
            "otherDescriptions": others,
            "samples": per_plane,
        }))


main()
