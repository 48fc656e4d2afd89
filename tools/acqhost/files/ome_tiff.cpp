// The OME-XML of an OME-TIFF stack (the 2016-06 schema).

#include "tools/acqhost/files/ome_tiff.h"

#include <stdint.h>

#include "tools/acqhost/console/text_format.h"

namespace acqhost {
namespace {

// The code point of the UTF-8 sequence at text[*at] (advancing *at past
// it); U+FFFD for a byte that starts no whole sequence.
uint32_t NextCodePoint(const std::string &text, size_t *at) {
    const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(*at);
    int length = 0;
    uint32_t code = 0;
    uint32_t least = 0;
    // C0 and C1 could only begin overlong forms and F5 up would pass U+10FFFF, so neither counts
    // as a lead. For the bytes E2 82 AC the lead gives 2, the next byte 0x82 and the last 0x20AC,
    // the euro sign.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
        *at += 1;
        return 0xFFFD;
    }
    // Checked before the following bytes are read, so a sequence cut off by the end of the text is
    // never read past it.
    if (*at + static_cast<size_t>(length) > text.size()) {
        *at += 1;
        return 0xFFFD;
    }
    for (int i = 1; i < length; ++i) {
        const unsigned char next = byte(*at + static_cast<size_t>(i));
        // Only the lead is skipped, so the byte that broke the sequence is read again on its own:
        // E2 followed by '<' gives U+FFFD and then an escaped '<'.
        if ((next & 0xC0u) != 0x80u) {
            *at += 1;
            return 0xFFFD;
        }
        code = code << 6 | (next & 0x3Fu);
    }
    // Well-formed bytes can still carry a forbidden value: E0 80 80 gives 0, below the 0x800 that
    // three bytes must reach, and ED A0 80 gives the surrogate D800. Each of their bytes then
    // becomes a U+FFFD of its own.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
        *at += 1;
        return 0xFFFD;
    }
    *at += static_cast<size_t>(length);
    return code;
}

// Text as XML character data (or, inAttribute, an attribute's value in
// double quotes): the markup characters as entities, every character past
// ASCII as a character reference, and what XML 1.0 cannot hold (control
// characters, broken UTF-8) as U+FFFD.
std::string Xml(const std::string &text, bool inAttribute = false) {
    std::string out;
    out.reserve(text.size());
    // No step in the loop header: the ASCII branch moves on by one and NextCodePoint by at least
    // one, so the loop ends on broken input too.
    for (size_t at = 0; at < text.size();) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            at += 1;
            switch (c) {
                case '&': out += "&amp;"; break;
                case '<': out += "&lt;"; break;
                case '>': out += "&gt;"; break;
                case '"': out += inAttribute ? "&quot;" : "\""; break;
                // As references these survive parsing; a raw one in an attribute would be read
                // back as a space, and a raw carriage return in text as a line feed.
                case '\t':
                case '\n':
                case '\r': out += Format("&#%u;", unsigned{c}); break;
                default:
                    if (c < 0x20 || c == 0x7F) {
                        out += "&#xFFFD;";
                    } else {
                        out += static_cast<char>(c);
                    }
            }
            continue;
        }
        const uint32_t code = NextCodePoint(text, &at);
        // U+FFFE and U+FFFF are valid UTF-8 but not XML characters, so they are replaced here and
        // not in NextCodePoint. The bytes C3 A9 come out as &#xE9;.
        out += Format("&#x%X;", code == 0xFFFE || code == 0xFFFF ? 0xFFFDu : code);
    }
    return out;
}

bool HostIsBigEndian() {
    const uint16_t one = 1;
    return *reinterpret_cast<const unsigned char *>(&one) == 0;
}

}  // namespace

std::string OmeXml(const std::vector<ImageBytes> &images, const std::vector<FileMetadata> &metadata,
                   const std::string &fileName) {
    // The shorter list sets the count, so the index k below is valid in both.
    const size_t planes = images.size() < metadata.size() ? images.size() : metadata.size();
    // One Pixels element describes all the planes by the first image, so the others must share its
    // size and pixel layout. Without planes the defaults give a 0 x 0 uint8 image.
    const ImageBytes first = planes > 0 ? images[0] : ImageBytes{};
    const bool colour = first.bytesPerPixel >= 3;
    const bool words = first.bytesPerPixel == 2;
    const uint32_t bits = words ? first.sampleBits : 8;
    // The capture's start: the first frame's time less its seconds since.
    std::string began;
    if (planes > 0) {
        // A first frame acquired at 15:40:25.500, 0.5 seconds in, puts the start at 15:40:25.000;
        // each plane's DeltaT counts from there.
        began = IsoTime(metadata[0].time -
                        std::chrono::duration_cast<std::chrono::system_clock::duration>(
                            std::chrono::duration<double>(metadata[0].secondsFromStart)));
    }

    std::string xml =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<OME xmlns=\"http://www.openmicroscopy.org/Schemas/OME/2016-06\" "
        "xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\" "
        "xsi:schemaLocation=\"http://www.openmicroscopy.org/Schemas/OME/2016-06 "
        "http://www.openmicroscopy.org/Schemas/OME/2016-06/ome.xsd\" Creator=\"" +
        Xml(SoftwareName(), true) + "\">\n";
    xml += "<Image ID=\"Image:0\" Name=\"" + Xml(fileName, true) + "\">\n";
    if (!began.empty()) xml += "<AcquisitionDate>" + began + "</AcquisitionDate>\n";
    // BigEndian follows the host because the TIFF pages store 16-bit words in host order; for
    // single bytes it is just "false". SizeC counts samples, so RGB has 3, interleaved pixel by
    // pixel.
    xml += Format(
        "<Pixels ID=\"Pixels:0\" DimensionOrder=\"XYCZT\" Type=\"%s\" SignificantBits=\"%u\" "
        "SizeX=\"%u\" SizeY=\"%u\" SizeC=\"%u\" SizeZ=\"1\" SizeT=\"%zu\" BigEndian=\"%s\" "
        "Interleaved=\"%s\">\n",
        words ? "uint16" : "uint8", bits, first.width, first.height, colour ? 3u : 1u, planes,
        words && HostIsBigEndian() ? "true" : "false", colour ? "true" : "false");
    // RGB is one channel of three samples, which is why the planes below all have TheC 0.
    xml += Format("<Channel ID=\"Channel:0:0\" SamplesPerPixel=\"%u\"/>\n", colour ? 3u : 1u);
    // Pages map to planes in file order from the first; with one channel plane and one Z, page k
    // is time k.
    xml += Format("<TiffData IFD=\"0\" PlaneCount=\"%zu\"/>\n", planes);
    for (size_t k = 0; k < planes; ++k) {
        xml += Format(
            "<Plane TheC=\"0\" TheZ=\"0\" TheT=\"%zu\" DeltaT=\"%.9g\" DeltaTUnit=\"s\">"
            "<AnnotationRef ID=\"Annotation:%zu\"/></Plane>\n",
            k, metadata[k].secondsFromStart, k);
    }
    xml += "</Pixels>\n</Image>\n<StructuredAnnotations>\n";
    // The same k numbers the annotation and the AnnotationRef in its Plane; both loops must keep
    // the same numbering or the references dangle.
    for (size_t k = 0; k < planes; ++k) {
        const FileMetadata &m = metadata[k];
        xml += Format("<MapAnnotation ID=\"Annotation:%zu\" Namespace=\"%s\"><Value>", k,
                      kOmeFrameNamespace);
        // Left out when unknown, so that a reader does not take the default 0 for a real stamp.
        if (m.hasFrameNumber) xml += Format("<M K=\"frameNumber\">%u</M>", m.frameNumber);
        xml += "<M K=\"time\">" + IsoTime(m.time) + "</M>";
        xml += "<M K=\"metadata\">" + Xml(MetadataJson(images[k], m)) + "</M>";
        xml += "</Value></MapAnnotation>\n";
    }
    xml += "</StructuredAnnotations>\n</OME>\n";
    return xml;
}

}  // namespace acqhost
