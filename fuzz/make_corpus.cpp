// Writes seed inputs made with the project's own writers and tokenizer into <dir>/<target>/,
// for every fuzz target but those that read text written by hand (compile_fuzz,
// gimp_palette_fuzz and bkx_file_fuzz: their seeds are in fuzz/seeds/). Usage: make_corpus DIR
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "base/bytes.h"
#include "base/file_io.h"
#include "book/page.h"
#include "book/script_entry.h"
#include "formats/archive.h"
#include "formats/write/archive_writer.h"
#include "formats/write/bitmap_writer.h"
#include "formats/write/resource_writers.h"
#include "formats/write/text_writers.h"
#include "script/builtin_ids.h"
#include "script/code_module.h"
#include "script/compile.h"
#include "script/tokens.h"
#include "shell/settings.h"
#include "support/media_fixtures.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Collects seed files under one root folder: each seed goes to root/target/name, and the target
// folder is made when first needed. A failed write is reported on stderr and remembered, but later
// seeds are still written, so one bad file does not stop the run.
class Corpus {
 public:
  explicit Corpus(std::filesystem::path root) : root_(std::move(root)) {}

  void Add(std::string_view target, std::string_view name, const Bytes& bytes) {
    std::filesystem::path folder = root_ / target;
    // create_directories succeeds when the folder already exists, so every seed for one target may
    // call it; it throws if the folder cannot be made, which ends the program rather than clearing
    // ok_.
    std::filesystem::create_directories(folder);
    if (!port::WriteFile(folder / name, bytes)) {
      std::fprintf(stderr, "make_corpus: cannot write %s\n", (folder / name).c_str());
      ok_ = false;
    }
  }
  // Copies the characters byte for byte with no change of line endings or encoding, so CRLF text
  // stays CRLF in the seed.
  void AddText(std::string_view target, std::string_view name, std::string_view text) {
    Add(target, name, Bytes(text.begin(), text.end()));
  }
  // True only if every Add so far succeeded; main turns it into the exit status.
  bool Ok() const { return ok_; }

 private:
  std::filesystem::path root_;
  bool ok_ = true;
};

// Makes a fixed width x height pattern: indexes divisible by 7 keep their own value and the rest
// take i / 5, so runs of equal bytes are broken every seventh pixel. For example i = 5, 6 give 1,
// 1, i = 7 gives 7, and i = 8, 9 give 1, 1.
Bytes Picture(uint32_t width, uint32_t height) {
  // Widening width to size_t before multiplying keeps the product from wrapping in 32 bits.
  Bytes pixels(size_t{width} * height);
  for (size_t i = 0; i < pixels.size(); ++i)
    pixels[i] = static_cast<uint8_t>(i % 7 == 0 ? i : i / 5);
  return pixels;
}

void Bitmaps(Corpus& corpus) {
  const Bytes pixels = Picture(19, 7);
  struct Seed {
    const char* name;
    varrok::BitmapEncoding encoding;
  };
  // Each name spells its encoding: raw or RLE8 drawing, LZ packing off or on with its window, and
  // a padded raw variant.
  const Seed seeds[] = {
      {"raw", {varrok::BitmapDrawMode::Raw, false, 0, 0}},
      {"raw_padded", {varrok::BitmapDrawMode::Raw, false, 0, 24}},
      {"rle8", {varrok::BitmapDrawMode::Rle8, false, 0, 0}},
      {"raw_lz128", {varrok::BitmapDrawMode::Raw, true, 128, 0}},
      {"rle8_lz1024", {varrok::BitmapDrawMode::Rle8, true, 1024, 0}},
      {"raw_lz4096", {varrok::BitmapDrawMode::Raw, true, 4096, 0}},
  };
  for (const Seed& seed : seeds) {
    // Every seed encodes the same 19 x 7 picture, 133 bytes, matching the size passed to the
    // writer.
    corpus.Add("bitmap_fuzz", seed.name, *varrok::EncodeBitmap(19, 7, pixels, seed.encoding));
  }
  // window takes 0, 4 and 8; lz_roundtrip_fuzz shifts 128 left by the first byte modulo 9, so
  // these seeds give windows 128, 2048 and 32768, the smallest, a middle one and the largest.
  for (uint8_t window = 0; window < 9; window += 4) {
    Bytes input = {window};
    input.insert(input.end(), pixels.begin(), pixels.end());
    corpus.Add("lz_roundtrip_fuzz", "window" + std::to_string(window), input);
  }
}

void Palettes(Corpus& corpus) {
  varrok::Palette palette;
  // The cast wraps each index into a byte, so the palette bytes form a simple repeating ramp.
  for (size_t i = 0; i < palette.rgb.size(); ++i)
    palette.rgb[i] = static_cast<uint8_t>(i);
  corpus.Add("palette_fuzz", "full", *varrok::EncodePalette(palette));
  corpus.Add("palette_fuzz", "part", *varrok::EncodePalette(palette, 10, 2));
}

void Animations(Corpus& corpus) {
  corpus.Add("anim_fuzz", "ani", varrok::EncodeAni({{0, 0, 100, 80}, {0, 0, 0, 0}, 5}));
  corpus.Add("anim_fuzz", "sprites", *varrok::EncodeSpriteList({6, {7, 8, 0}}));
  const std::vector<varrok::Shape> shapes = {{128, 4, -4}, {129, 0, 0}};
  corpus.Add("anim_fuzz", "shapes", *varrok::EncodeShapes(shapes));
  // Each op is an opcode with its operand bytes; the encoded list is both a seed of its own and
  // each track of the player seed below.
  const std::vector<varrok::AnimOp> ops = {{7, {0, 1}},   {5, {0, 10, 0xFF, 0xF0}},
                                           {3, {0, 6}},   {6, {}},
                                           {14, {0, 12}}, {15, {0, 0, 0, 2}}};
  const Bytes script = *varrok::EncodeAnimScript(ops);
  corpus.Add("anim_fuzz", "script", script);
  // Three shapes, seek 9, delay 5 and 60 ticks, then two tracks of the same length.
  Bytes player = {3, 9, 5, 60};
  for (int track = 0; track < 2; ++track)
    player.insert(player.end(), script.begin(), script.end());
  corpus.Add("anim_player_fuzz", "two_tracks", player);
}

// Page code as a BCOD: compiled text (with the tools' command names) or tokens laid by hand.
Bytes PageCodeFromText(std::string_view text) {
  // The start offset Compile returns is dropped: run_fuzz always runs page code from offset 0,
  // which compile_fuzz checks is where Compile starts.
  bk::CodeModule module;
  bk::Compile(module, text, bk::ToolCommandNames());
  return *varrok::EncodePageCode(*bk::PackPageCode(module));
}

void Scripts(Corpus& corpus) {
  corpus.Add("run_fuzz", "assign", PageCodeFromText("x = 1; y = x + 2"));
  // k counts down and exec(0) re-enters the page code at its start; run_fuzz's host hands exec
  // this same module, and its step budget ends the loop.
  corpus.Add("run_fuzz", "exec", PageCodeFromText("k = k - 1; exec(0)"));
  corpus.Add("run_fuzz", "lists",
             PageCodeFromText("x = newlist(); append(x, \"a\"); find(x, \"A\"); count(x); "
                              "exec(48); return(0, true)"));
  // Puts commands, a point with arithmetic, string concatenation with & and &=, negation,
  // comparison, logical or and indexing into one seed.
  corpus.Add("run_fuzz", "commands",
             PageCodeFromText("setvisible(0); gotopage(); p = makept(3, 4) + 2.5; "
                              "s = \"a\" & 7; s &= \"b\"; q = !(s != \"a7b\") || x[2] >= 1"));
  // Tokens that script text never yields: a name from an expression, the four integer
  // constants, the integer division and remainder tokens and a little-endian number.
  namespace t = bk::token;
  varrok::PageCode tokens;
  tokens.code = {t::kNameExpression,
                 t::kOpenParen,
                 t::kString,
                 0,
                 0,
                 t::kConcat,
                 t::kConstant31,
                 0,
                 5,
                 t::kCloseParen,
                 t::kAssign,
                 t::kConstant42,
                 0,
                 7,
                 t::kIntDivide,
                 t::kConstant5E,
                 0,
                 2,
                 t::kRemainder,
                 t::kConstant5F,
                 0,
                 3,
                 t::kEndStatement,
                 t::kNumber,
                 t::kNumberLittleEndian,
                 0x30,
                 0,
                 t::kEnd};
  tokens.strings = {{0, "n"}};
  // Encoded as laid out above, without going through Compile.
  corpus.Add("run_fuzz", "tokens", *varrok::EncodePageCode(tokens));

  // named starts as a copy of show and swaps the target ids for names with a message sender and
  // code; stop likewise copies jump and changes only the opcode.
  bk::ScriptEntry show;
  show.event = 2;
  show.opcode = 118;
  show.selectMode = 2;
  show.targetIds = {1, 2};
  show.flagsByte = 1;
  show.conditions = {"x > 1"};
  bk::ScriptEntry named = show;
  named.event = 7;
  named.targetIds.clear();
  named.nameMode = bk::kNamesMayBeGlobals;
  named.targetNames = {"door", "lamp"};
  named.messageSender = bk::kSenderOwner;
  named.messageCode = 12;
  bk::ScriptEntry property;
  property.opcode = bk::kOpcodeSetProperty;
  property.propertyKey = 117;
  property.propertyData = {0, 1};
  bk::ScriptEntry jump;
  // event and flagsByte are given all bits set, 0xFFFF and 0xFF.
  jump.event = 0xFFFF;
  jump.flagsByte = 0xFF;
  jump.opcode = bk::kOpcodeCodeJump;
  jump.codeOffset = 40;
  jump.jumpIndex = 2;
  bk::ScriptEntry stop = jump;
  stop.opcode = bk::kOpcodeStop;
  bk::ScriptEntry block;
  block.event = 26;
  block.opcode = bk::kOpcodeBlock;
  // jump, property and stop are copied into the block as they stand here, so later changes to
  // those locals would not reach it.
  block.subEntries = {jump, property, stop};
  // selectMode is set from the sub-entry count, 3 here, rather than written as a number, so it
  // follows any change to the list.
  block.selectMode = static_cast<uint16_t>(block.subEntries.size());
  bk::ScriptEntry text;
  // Uses the notify key, the second of the two keys script_entry_fuzz parses every input with, and
  // fills notifyText.
  text.entryKind = bk::kNotifyEntryKey;
  text.event = 2;
  text.opcode = 6;
  text.selectMode = 3;
  text.notifyText = "Page7";
  const std::pair<const char*, const bk::ScriptEntry*> entries[] = {{"show", &show},
                                                                    {"named", &named},
                                                                    {"property", &property},
                                                                    {"block", &block},
                                                                    {"text", &text}};
  // Each seed is the writer's bytes for one entry, which script_entry_fuzz then parses under both
  // keys.
  for (const auto& [name, entry] : entries)
    corpus.Add("script_entry_fuzz", name, bk::EncodeScriptEntry(*entry));
}

// A 40 x 30 target (pitch 44) with its origin and clip, a 20 x 10 bitmap placed across its
// edge, with and without a wrap width and an extra clip.
void Blits(Corpus& corpus) {
  // Bytes are laid in the order blit_fuzz reads them: width 40, height 30 and 4 more for a pitch
  // of 44, six DrawContext values, a 20 x 10 bitmap, its place (30, -4), the wrap switch, four
  // clip values and the clip switch. The bitmap spans x 30 to 49 against a 40-wide target and
  // starts 4 rows above the top, so it crosses the right and top edges.
  for (int variant = 0; variant < 2; ++variant) {
    port::ByteWriter w;
    w.U8(40);
    w.U8(30);
    w.U8(4);
    for (int32_t v : {-3, 2, 1, 1, 36, 26})
      w.S32BE(v);
    w.U8(20);
    w.U8(10);
    w.S32BE(30);
    w.S32BE(-4);
    w.U8(static_cast<uint8_t>(variant));
    // Only variant 1 writes a wrap width, because blit_fuzz reads one only when the switch byte is
    // odd.
    if (variant == 1) w.S32BE(64);
    for (int32_t v : {0, 0, 35, 20})
      w.S32BE(v);
    // With 0 blit_fuzz passes no extra clip; with 1 it passes the four values written just above.
    w.U8(static_cast<uint8_t>(variant));
    corpus.Add("blit_fuzz", variant == 0 ? "plain" : "wrapped_clipped", w.Take());
  }
}

void Pages(Corpus& corpus) {
  varrok::ItemRecord hotspot;
  // hotspot covers the whole 640 x 480 page; anim copies it, changes type and resource, clears the
  // name and replaces the properties with one 20-byte property, so the list holds one record of
  // each kind.
  hotspot.rect = {0, 0, 640, 480};
  hotspot.type = varrok::kItemHotspot;
  hotspot.itemId = 1;
  hotspot.name = "hotspot";
  hotspot.properties = {{102, {0, 14, 0, 1, 0, 0, 0, 0}}, {116, {}}, {404, {0, 0, 0, 0}}};
  varrok::ItemRecord anim = hotspot;
  anim.type = varrok::kItemAnim;
  anim.resourceId = 500;
  anim.name = "";
  anim.properties = {{104, Bytes(20, 1)}};
  const std::vector<varrok::ItemRecord> records = {hotspot, anim};
  corpus.Add("page_fuzz", "items", *varrok::EncodeItemList(records));
  varrok::PageCode code;
  code.code = {0x01, 0xF0, 0x00, 0x22, 0x05, 0x01, 0x00, 0x03, 0x07, 0x08};
  code.strings = {{0, "AB"}, {5, "C"}, {0xF000, "x"}};
  corpus.Add("page_fuzz", "code", *varrok::EncodePageCode(code));
}

void Archives(Corpus& corpus) {
  // The entries differ in which optional arguments they pass, two bitmaps share one tag with
  // different ids, and an archive with no entries is built as a second seed.
  varrok::ArchiveWriter writer;
  writer.Add(varrok::kTagBitmap, 1, {1, 2, 3}, "one", 1);
  writer.Add(varrok::kTagBitmap, 2, {1, 2, 3});
  writer.Add(varrok::kTagPalette, 1, {0, 0, 0, 0}, "pal");
  writer.Add(varrok::kTagAnimation, 300, {9});
  corpus.Add("archive_fuzz", "small", *writer.Build());
  varrok::ArchiveWriter empty;
  corpus.Add("archive_fuzz", "empty", *empty.Build());
}

void Texts(Corpus& corpus) {
  varrok::Outline outline;
  outline.bookInfo = {{"title", "Demo"}, {"xRes", "640"}};
  outline.proxies = {{"Menu", {"MENU.VRK", 3}}};
  outline.globals = {{"xnStart", "1"}};
  outline.pageSections = {{"English.Play", {{"p1", "A.VRK", true}, {"p2", "//CD/B.VRK", false}}}};
  corpus.AddText("outline_fuzz", "written", *varrok::WriteOutline(outline));
  // Hand-written text with a key before any section, an indented comment, spaces after a section
  // name, a semicolon inside quotes and after a quoted value, and doubled semicolons.
  corpus.AddText("outline_fuzz", "quirks",
                 "k = \"A.VRK\"\n  ; comment\n[Proxies]  \nA = \"X;5\"\nB = \"X\";5\n"
                 "[Globals]\ng = \"true\";\nh = x;;\n[Languages]\nE = 1\n");
  const std::vector<varrok::MovieManifestEntry> movies = {
      {0x0123456789abcdefull, "DEMO_00001234.mp4", 600, 1200, true, 320, 240}};
  corpus.AddText("manifest_fuzz", "manifest", varrok::WriteMovieManifest(movies));
  // A bare 9-byte atom: a big-endian size of 9, the type moov and one body byte, for MovieKey to
  // read.
  corpus.Add("manifest_fuzz", "moov", {0, 0, 0, 9, 'm', 'o', 'o', 'v', 1});
}

// A canonical PCM WAV of a short ramp.
Bytes Wav(uint32_t rate, uint16_t channels, uint16_t bits, size_t frames) {
  // Data size in bytes is frames x channels x bytes per sample; 64 stereo 16-bit frames give 64 x
  // 2 x 2 = 256.
  const uint32_t bytes = static_cast<uint32_t>(frames * channels * (bits / 8));
  port::ByteWriter w;
  w.Text("RIFF");
  // The RIFF size counts everything after its own 8-byte header: 4 for WAVE, 8 plus 16 for the fmt
  // chunk and 8 for the data header, 36 in all, plus the data.
  w.U32LE(bytes + 36);
  w.Text("WAVEfmt ");
  w.U32LE(16);
  w.U16LE(1);
  w.U16LE(channels);
  w.U32LE(rate);
  // Byte rate and block align: for the first seed 22050 x 2 x 2 = 88200 bytes a second and 2 x 2 =
  // 4 bytes a frame.
  w.U32LE(rate * channels * (bits / 8));
  w.U16LE(static_cast<uint16_t>(channels * (bits / 8)));
  w.U16LE(bits);
  w.Text("data");
  w.U32LE(bytes);
  // Steps by 37 with the cast wrapping at 256, so the sample bytes keep changing rather than
  // staying constant.
  for (uint32_t i = 0; i < bytes; ++i)
    w.U8(static_cast<uint8_t>(i * 37));
  return w.Take();
}

void Sounds(Corpus& corpus) {
  corpus.Add("wav_clip_fuzz", "s16_stereo_22k", Wav(22050, 2, 16, 64));
  corpus.Add("wav_clip_fuzz", "u8_mono_11k", Wav(11025, 1, 8, 100));
  corpus.Add("wav_clip_fuzz", "s16_mono_44k", Wav(44100, 1, 16, 50));
  // CRLF lines with a comment line, spaces around one '=' but not another, a trailing comment, and
  // a key under a later section.
  corpus.AddText("rate_translations_fuzz", "section",
                 "; engine settings\r\n[Audio.WaveRateTranslations]\r\n11025 = 11127\r\n"
                 "22050=22254 ; comment\r\n[other]\r\n8000=8012\r\n");
}

// Sound resources in each encoding, and a movie that ffmpeg writes laid into an archive the way
// the disc keeps it (skipped, with a note, when ffmpeg is missing).
void Prepared(Corpus& corpus) {
  using testing_support::SoundResource;
  // The same code bytes feed every sound seed, so the seeds differ only in their header fields and
  // extra chunks.
  const Bytes codes = {0x07, 0x77, 0x9A, 0xF0, 0x18, 0x80};
  corpus.Add("sound_resource_fuzz", "pcm8", SoundResource({11025, 0, 8, 1, 0, codes, {}, {}}));
  corpus.Add("sound_resource_fuzz", "pcm16_stereo",
             SoundResource({22050, 1, 16, 2, 0, codes, {}, {}}));
  corpus.Add(
      "sound_resource_fuzz", "adpcm_cut",
      SoundResource({11025, 11, 4, 1, 1, codes, {{'N', 'a', 'm', 'e', 0, 0, 0, 1, 'x', 0}}, {}}));
  varrok::ArchiveWriter sounds;
  // The same kind of resource stored in an archive under the tWAV tag, for ScanResources to find.
  sounds.Add(port::FourCC("tWAV"), 3, SoundResource({8000, 0, 8, 0, 0, codes, {}, {}}));
  corpus.Add("sound_resource_fuzz", "archive", *sounds.Build());

  // The process id keeps concurrent runs from sharing a work folder.
  const std::filesystem::path work =
      std::filesystem::temp_directory_path() / ("tottles_corpus_" + std::to_string(getpid()));
  std::filesystem::create_directories(work);
  testing_support::MovieSpec spec;
  spec.audioCodec = "adpcm_ima_qt";
  spec.raw = testing_support::RawS16(testing_support::TestSignal(800, 1));
  const testing_support::MovieSpec specs[] = {spec};
  auto movies = testing_support::MakeMovies(work, specs);
  std::error_code ec;
  // Removed with an error_code so a failed delete is ignored rather than thrown; the movie bytes
  // are already held in memory as Bytes.
  std::filesystem::remove_all(work, ec);
  auto atoms = movies ? testing_support::SplitMovie((*movies)[0]) : std::nullopt;
  // A missing movie or a failed split only skips these seeds: nothing clears the corpus's ok flag,
  // so the exit status stays 0.
  if (!atoms) {
    std::fprintf(stderr, "make_corpus: no movie seeds (ffmpeg missing or failing)\n");
    return;
  }
  corpus.Add("movie_atoms_fuzz", "moov", atoms->moov);
  corpus.Add("movie_atoms_fuzz", "file", (*movies)[0]);
  corpus.Add("movie_split_fuzz", "file", (*movies)[0]);
  testing_support::DiscArchive archive;
  archive.AddMovie(1, *atoms);
  // If the disc archive cannot be built, this one seed is dropped without a message.
  if (auto bytes = archive.Build()) corpus.Add("movie_locator_fuzz", "archive", *bytes);
}

// settings.ini as the game saves it: the volume with the display lines, then the window's place
// and the data folder stored over it, and a hand-kept file with comments edited in place.
void Settings(Corpus& corpus) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("tottles_settings_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string user = dir.string();
  // Reads back whatever file the settings code wrote under this folder and adds it as a seed; a
  // missing file is reported but leaves the exit status unchanged.
  auto add = [&](std::string_view name) {
    if (auto text = port::ReadTextFile(port::PathFromUtf8(port::SettingsPath(user)))) {
      corpus.AddText("settings_ini_fuzz", name, *text);
    } else {
      std::fprintf(stderr, "make_corpus: no settings file written in %s\n", user.c_str());
    }
  };
  port::SaveSettings(user, {3, true});
  add("volume");
  // A store that fails leaves no file behind, which add() reports.
  (void)port::StoreSettings(user, "Display", {{"mode", "windowed"}, {"scaling", "integer"}});
  (void)port::StoreSettings(
      user, port::kWindowSection,
      {{"x", "-40"}, {"y", "25"}, {"width", "1280"}, {"height", "960"}, {"display", "1"}});
  (void)port::StoreSettings(user, port::kDataSection,
                            {{"folder", "/media/pip/TOTTLES DISC;\"x\""}});
  // The second seed is read after the three stores and a second save, so it holds whatever the
  // settings code leaves after these calls in this order.
  port::SaveSettings(user, {7, false});
  add("stored");
  std::error_code ec;
  std::filesystem::remove_all(dir, ec);

  std::string text =
      "; kept by hand\r\n[Volume]\r\nlevel = 12 ; too loud\r\n\r\n[Other]\r\nk=v\r\n";
  // Three edits: a new key in an existing section, a key in a section the text lacks, and an
  // existing key given a value with a space. An edit that yields nothing leaves the text as it
  // was, and the rest still apply.
  for (const auto& [section, key, value] : {std::tuple{"Volume", "mute", "1"},
                                            {"Display", "mode", "borderless"},
                                            {"Other", "k", "two words"}}) {
    if (auto edited = port::SetIniValue(text, section, key, value)) text = *edited;
  }
  corpus.AddText("settings_ini_fuzz", "edited", text);
}

}  // namespace

// Exits 2 on wrong usage, 1 if any seed file could not be written and 0 otherwise; seeds skipped
// for a missing movie or settings file do not count as failures.
int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus DIR\n");
    return 2;
  }
  Corpus corpus(port::PathFromUtf8(argv[1]));
  Bitmaps(corpus);
  Palettes(corpus);
  Animations(corpus);
  Pages(corpus);
  Archives(corpus);
  Texts(corpus);
  Scripts(corpus);
  Blits(corpus);
  Sounds(corpus);
  Prepared(corpus);
  Settings(corpus);
  return corpus.Ok() ? 0 : 1;
}
