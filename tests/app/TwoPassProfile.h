/*
 * Supplies one helper that writes a fixed XML profile text to a given path.
 */
#pragma once
// A profile file of one bit-rate-driven VBR video stream of 64x48, which takes two passes.
#include <filesystem>

#include "tests/support/TestSupport.h"

namespace talvern::test {

// The stream's bitrate and its dwbitrate agree at 200000, and the rcsource rectangle and the
// bitmap header both give 64 by 48.
inline void WriteTwoPassProfile(const std::filesystem::path& prx) {
    WriteFileBytes(
        prx,
        "<profile version=\"589824\" storageformat=\"1\" name=\"T\" description=\"\">\n"
        "<streamconfig majortype=\"{73646976-0000-0010-8000-00AA00389B71}\" streamnumber=\"1\" "
        "streamname=\"Video Stream\" inputname=\"Video409\" bitrate=\"200000\" "
        "bufferwindow=\"5000\" "
        "vbrenabled=\"1\" vbrquality=\"0\">\n<videomediaprops maxkeyframespacing=\"30000000\" "
        "quality=\"75\"/>\n<wmmediatype subtype=\"{32564D57-0000-0010-8000-00AA00389B71}\" "
        "btemporalcompression=\"1\">\n<videoinfoheader dwbitrate=\"200000\" "
        "avgtimeperframe=\"400000\">\n"
        "<rcsource left=\"0\" top=\"0\" right=\"64\" bottom=\"48\"/>\n<bitmapinfoheader "
        "biwidth=\"64\" "
        "biheight=\"48\" biplanes=\"1\" bibitcount=\"24\" bicompression=\"WMV2\"/>\n"
        "</videoinfoheader>\n</wmmediatype>\n</streamconfig>\n</profile>\n");
}

}  // namespace talvern::test
