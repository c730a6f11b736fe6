/*
 * Synthesises six short tracks as float samples and encodes each into an Ogg Vorbis file.
 * writeMusic walks the track numbers 1 to 6; for each one synth fills a sample buffer and writeOgg
 * compresses it in memory, then hands the finished bytes to writeFile. The track number picks the
 * sound, the noise seed, the file name and the stream serial, so these have to stay in step. The
 * music folder must exist beforehand, since nothing here creates it.
 */
#include "Music.h"

#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "Common.h"

namespace assets {

namespace {

const int kRate = 22050;

// One sample stream per track, synthesised from sines and seeded noise (range -1 .. 1).
std::vector<float> synth(int track) {
  // Track 1 lasts 6 s, or 132300 samples; the others last 3 s, or 66150. A number without a case
  // below yields 3 s of silence.
  const double seconds = track == 1 ? 6.0 : 3.0;
  const size_t n = size_t(seconds * kRate);
  std::vector<float> s(n, 0.f);
  Lcg rng(4242 + uint32_t(track));
  // Low-pass filter states; they carry over from sample to sample, which is what smooths the
  // noise.
  double lp = 0, lp2 = 0;
  // Adds a decaying tone with a quieter octave on top of what is already in the buffer, so notes
  // may overlap. The attack takes 25 ms (t * 40 reaches 1) and the level falls to about 5% by the
  // end of len. The end is cut at the buffer size.
  auto note = [&](double start, double len, double freq, double amp) {
    size_t a = size_t(start * kRate), b = std::min(n, size_t((start + len) * kRate));
    for (size_t i = a; i < b; ++i) {
      double t = double(i - a) / kRate;
      double env = std::min(1.0, t * 40) * std::exp(-3.0 * t / len);
      s[i] += float(amp * env * (std::sin(2 * M_PI * freq * t) + 0.3 * std::sin(4 * M_PI * freq * t)));
    }
  };
  switch (track) {
    case 1: {  // backdrop: a calm pentatonic tune over a drone, loops cleanly
      const double tune[] = {523.25, 587.33, 659.25, 783.99, 659.25, 587.33, 523.25, 440.0,
                             523.25, 659.25, 783.99, 880.0,  783.99, 659.25, 587.33, 523.25};
      // Sixteen notes 0.375 s apart fill the 6 s exactly; the last starts at 5.625 s and is cut at
      // the buffer's end.
      for (int i = 0; i < 16; ++i) note(i * 0.375, 0.5, tune[i], 0.22);
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        // Fades the drone in and out over a quarter second at each end, so it starts and stops at
        // zero without a click.
        double fade = std::min(1.0, std::min(t, seconds - t) * 4);
        s[i] += float(0.08 * fade * std::sin(2 * M_PI * 130.81 * t));
      }
      break;
    }
    case 2:  // boat: a low horn over lapping water
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        // Each sample moves lp 2% of the way towards fresh noise; a smaller factor gives a duller
        // sound.
        lp += 0.02 * ((rng.unit() * 2 - 1) - lp);
        // The horn ramps up over 0.2 s from 0.4 s and down over the 0.2 s before 2.2 s.
        double horn = (t > 0.4 && t < 2.2) ? std::min(1.0, (t - 0.4) * 5) * std::min(1.0, (2.2 - t) * 5) : 0;
        s[i] = float(0.5 * lp * (0.6 + 0.4 * std::sin(2 * M_PI * 0.7 * t)) +
                     0.3 * horn * (std::sin(2 * M_PI * 110 * t) + 0.5 * std::sin(2 * M_PI * 165 * t)));
      }
      break;
    case 3:  // cattle: two gliding moos
      for (int m = 0; m < 2; ++m) {
        double start = 0.2 + m * 1.4, len = 1.1, phase = 0;
        size_t a = size_t(start * kRate), b = size_t((start + len) * kRate);
        for (size_t i = a; i < b && i < n; ++i) {
          double t = double(i - a) / kRate;
          double f = 140 - 40 * t / len + (m ? 15 : 0);
          // The phase is summed step by step because the pitch glides, from 140 to 100 Hz and 15
          // Hz higher for the second moo. Multiplying the changing f by t would bend the pitch
          // wrongly.
          phase += 2 * M_PI * f / kRate;
          double env = std::sin(M_PI * t / len);
          double v = std::sin(phase) + 0.5 * std::sin(2 * phase) + 0.25 * std::sin(3 * phase);
          s[i] += float(0.3 * env * v);
        }
      }
      break;
    case 4: {  // harvest: a rising chime
      const double up[] = {523.25, 659.25, 783.99, 1046.5, 1318.5};
      for (int i = 0; i < 5; ++i) note(i * 0.18, 1.2, up[i], 0.25);
      break;
    }
    case 5:  // seaside: slow waves of filtered noise and gull cries
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        lp += 0.05 * ((rng.unit() * 2 - 1) - lp);
        // A second pass through the same filter takes more of the hiss away; the 1.6 below makes
        // up for some lost level.
        lp2 += 0.05 * (lp - lp2);
        double wave = 0.5 + 0.5 * std::sin(2 * M_PI * 0.5 * t - M_PI / 2);
        s[i] = float(1.6 * lp2 * wave);
      }
      // The cries come after the loop because the loop assigns samples and would wipe out anything
      // added earlier.
      note(0.8, 0.25, 1800, 0.06);
      note(1.1, 0.3, 1600, 0.06);
      break;
    case 6:  // train: chugging bursts and a whistle
      for (size_t i = 0; i < n; ++i) {
        double t = double(i) / kRate;
        // Position within the current quarter-second beat, 0 to 1; the envelope restarts with it,
        // giving four chugs a second.
        double beat = std::fmod(t, 0.25) / 0.25;
        double env = std::exp(-beat * 9);
        lp += 0.3 * ((rng.unit() * 2 - 1) - lp);
        double whistle = (t > 1.8 && t < 2.7) ? 0.15 * (std::sin(2 * M_PI * 880 * t) + std::sin(2 * M_PI * 1108.7 * t)) : 0;
        s[i] = float(0.6 * env * lp + whistle);
      }
      break;
  }
  // Summed voices can exceed full scale, so peaks are limited to 0.95 before encoding.
  for (float& v : s) v = std::max(-0.95f, std::min(0.95f, v));
  return s;
}

// Ogg Vorbis, mono, 22.05 kHz, with a fixed stream serial number so the file is reproducible.
bool writeOgg(const std::string& path, const std::vector<float>& samples, int serial) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  if (vorbis_encode_init_vbr(&vi, 1, kRate, 0.2f) != 0) return false;
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_block vb;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, serial);
  ogg_packet header, comm, code;
  vorbis_analysis_headerout(&vd, &vc, &header, &comm, &code);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comm);
  ogg_stream_packetin(&os, &code);
  std::string out;
  ogg_page og;
  // Flushing puts the three header packets on pages of their own, so audio starts on a new page as
  // Ogg Vorbis requires. Page data points into the stream's buffers and has to be copied before
  // the next call.
  while (ogg_stream_flush(&os, &og)) {
    out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
    out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
  }
  size_t pos = 0;
  bool eos = false;
  while (!eos) {
    const size_t chunk = 1024;
    size_t count = std::min(chunk, samples.size() - pos);
    if (count == 0) {
      // Writing zero samples tells the encoder that the input has ended, so it releases its last
      // blocks and marks the final packet. Empty input gets here on the first pass.
      vorbis_analysis_wrote(&vd, 0);
    } else {
      float** buffer = vorbis_analysis_buffer(&vd, int(count));
      std::memcpy(buffer[0], samples.data() + pos, count * sizeof(float));
      vorbis_analysis_wrote(&vd, int(count));
      pos += count;
    }
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet op;
      while (vorbis_bitrate_flushpacket(&vd, &op)) {
        ogg_stream_packetin(&os, &op);
        while (ogg_stream_pageout(&os, &og)) {
          out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
          out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
          if (ogg_page_eos(&og)) eos = true;
        }
      }
    }
    // Ends the loop when the input is used up but no page carried the end mark, after flushing
    // what is still queued.
    if (count == 0 && !eos) {
      while (ogg_stream_flush(&os, &og)) {
        out.append(reinterpret_cast<char*>(og.header), size_t(og.header_len));
        out.append(reinterpret_cast<char*>(og.body), size_t(og.body_len));
      }
      eos = true;
    }
  }
  // Torn down in reverse order of dependence: the block and encoder state refer to vi, so vi goes
  // last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return writeFile(path, out);
}

}  // namespace

bool writeMusic(const std::string& out) {
  bool ok = true;
  const char* tracks[7] = {"", "backdrop", "boat", "cattle", "harvest", "seaside", "train"};
  // writeOgg stands before "&& ok" so that a failed track does not stop the later ones from being
  // written.
  for (int t = 1; t <= 6; ++t) ok = writeOgg(out + "/music/" + tracks[t] + ".ogg", synth(t), 0x564B00 + t) && ok;
  return ok;
}

}  // namespace assets
