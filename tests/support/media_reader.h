#pragma once
// What a media file holds, as FFmpeg's own demuxer and decoders read it.
extern "C" {
#include <libavcodec/avcodec.h>
}

#include <cstdint>
#include <filesystem>
#include <vector>

namespace test {

struct Media {
  bool opened = false;
  AVCodecID video = AV_CODEC_ID_NONE, audio = AV_CODEC_ID_NONE;
  int width = 0, height = 0, sample_rate = 0;
  AVRational sample_aspect{0, 1};
  AVRational frame_rate{0, 1};  // the rate the video stream says it has
  AVColorSpace colour_matrix = AVCOL_SPC_UNSPECIFIED;
  AVColorRange colour_range = AVCOL_RANGE_UNSPECIFIED;
  double video_seconds = 0, audio_seconds = 0;  // the end of the last packet that decoded
  int decoded_pictures = 0, failed_packets = 0;
  bool on_display_frames = true;  // every picture at a whole frame of the VGA's 70.086 Hz
  // Each decoded picture's planes reduced to a number, in the order shown (with `hashes`).
  std::vector<uint64_t> picture_hashes;
};

// `hashes`: also hash every decoded picture (slower: every picture is decoded to the end).
Media Read(const std::filesystem::path& path, bool hashes = false);

// The mean colour (0..255 for red, green and blue) of the picture shown at `seconds`, its
// samples turned into colours by the matrix and range the stream is tagged with (untagged:
// BT.601 in studio range, what players assume); false when there is none.
bool MeanColourAt(const std::filesystem::path& path, double seconds, double rgb[3]);

// The number of runs of equal pictures: the distinct frames a viewer sees one after another.
int DistinctRuns(const std::vector<uint64_t>& hashes);

}  // namespace test
