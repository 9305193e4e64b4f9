/*
 * Turns one "animations" entry of a build manifest into archive resources: an ANI holding the
 * placement and optional clip, a sprite list, a shape list and one script resource per script.
 * BuildAnimation validates everything first, collecting shapes and encoded scripts in local
 * vectors. It adds resources to the writer only after every shape and script has parsed and
 * encoded. ParseOp turns each JSON operation into an opcode and its big-endian data, reporting
 * errors through the Entry. The shared BuildContext must already hold the bitmaps that shapes
 * name, and it receives the placement for later anim items.
 */
#include "tools/build_anims.h"

#include <string>
#include <vector>

#include "base/bytes.h"
#include "formats/anim_resources.h"
#include "formats/write/resource_writers.h"

namespace varrok::build {
namespace {

// Operations whose data is one number, by the name a manifest gives them.
struct NumberOp {
  std::string_view name;
  AnimOpcode opcode;
  bool fourBytes;  // a 32-bit number; else 16 bits
};
// The table ParseOp scans by key. "hold" and "wait" take 32 bits and the rest take 16, and a value
// must fit its width.
constexpr NumberOp kNumberOps[] = {
    {"shape", AnimOpcode::SelectShape, false},   {"delay60", AnimOpcode::DelaySixtieths, false},
    {"rate", AnimOpcode::DelayRate, false},      {"hold", AnimOpcode::Hold, true},
    {"wait", AnimOpcode::WaitFrame, true},       {"sound", AnimOpcode::StartSound, false},
    {"waitSound", AnimOpcode::WaitSound, false}, {"stopSound", AnimOpcode::StopSound, false},
    {"message", AnimOpcode::Broadcast, false},
};

// Accepts three forms of operation: the bare string "show"; {"op": n, "hex": "..."} for any opcode
// 1 to 255 with up to 255 raw data bytes; or an object with one readable key. Errors go to e,
// prefixed by where, and the result is then empty.
std::optional<AnimOp> ParseOp(const json& v, Entry& e, const std::string& where) {
  auto fail = [&](const std::string& message) -> std::optional<AnimOp> {
    e.Fail(where + ": " + message);
    return std::nullopt;
  };
  if (v.is_string() && v.get<std::string>() == "show") {
    return AnimOp{static_cast<uint8_t>(AnimOpcode::Show), {}};
  }
  if (!v.is_object() || v.empty()) return fail("an operation is \"show\" or an object");
  // The raw form allows only the keys "op" and "hex". "hex" is optional; without it the operation
  // has no data.
  if (v.contains("op")) {
    for (const auto& [key, value] : v.items()) {
      if (key != "op" && key != "hex") return fail("unknown key \"" + key + "\"");
    }
    const json& code = v["op"];
    // Opcode 0 and any value past a byte are refused before the narrowing cast below.
    if (!code.is_number_unsigned() || code.get<uint64_t>() == 0 || code.get<uint64_t>() > 255) {
      return fail("\"op\" must be an opcode from 1 to 255");
    }
    AnimOp op{static_cast<uint8_t>(code.get<uint64_t>()), {}};
    if (v.contains("hex")) {
      const json& hex = v["hex"];
      std::optional<std::vector<uint8_t>> bytes =
          hex.is_string() ? HexBytes(hex.get<std::string>()) : std::nullopt;
      // Example: "0A1B" gives two bytes. An odd length, a non-hex digit or a value that is not a
      // string all leave bytes empty and fail.
      if (!bytes || bytes->size() > 255) {
        return fail("\"hex\" must be up to 255 pairs of hexadecimal digits");
      }
      op.data = std::move(*bytes);
    }
    return op;
  }
  // A readable form carries exactly one key, so an object like {"shape": 1, "at": [0, 0]} is
  // refused rather than half read.
  if (v.size() != 1) return fail("an operation has one key (or \"op\" with \"hex\")");
  const std::string key = v.begin().key();
  const json& value = v.begin().value();
  port::ByteWriter w;
  if (key == "show") {
    if (!value.is_boolean() || !value.get<bool>()) return fail("\"show\" must be true");
    return AnimOp{static_cast<uint8_t>(AnimOpcode::Show), {}};
  }
  if (key == "at") {
    std::optional<Point16> at = PointFrom(value);
    if (!at) return fail("\"at\" must be [x, y]");
    // Position data is x then y, each a signed 16-bit big-endian number: [3, -1] becomes 00 03 FF
    // FF.
    w.S16BE(at->x);
    w.S16BE(at->y);
    return AnimOp{static_cast<uint8_t>(AnimOpcode::Position), w.Take()};
  }
  for (const NumberOp& known : kNumberOps) {
    if (key != known.name) continue;
    // Example: {"delay60": 70000} fails because 16 bits hold at most 65535, while {"hold": 70000}
    // is written as 00 01 11 70.
    const uint64_t max = known.fourBytes ? 0xFFFFFFFFu : 0xFFFFu;
    if (!value.is_number_unsigned() || value.get<uint64_t>() > max) {
      return fail("\"" + key + "\" must be a whole number from 0 to " + std::to_string(max));
    }
    if (known.fourBytes) {
      w.U32BE(static_cast<uint32_t>(value.get<uint64_t>()));
    } else {
      w.U16BE(static_cast<uint16_t>(value.get<uint64_t>()));
    }
    return AnimOp{static_cast<uint8_t>(known.opcode), w.Take()};
  }
  return fail("unknown operation \"" + key +
              "\" (shape, at, show, delay60, rate, hold, wait, sound, waitSound, stopSound, "
              "message, or op with hex)");
}

}  // namespace

// Keys are read in dependency order: the id must parse before "sprites" and "shapeList" can
// default to it. So {"id": 300} with neither key writes the ANI, SPR# and SHP# all under 300.
bool BuildAnimation(Entry& e, BuildContext& context) {
  if (!e.CheckKeys({"id", "name", "flags", "placement", "clip", "sprites", "shapeList", "shapes",
                    "scripts"})) {
    return false;
  }
  std::optional<uint32_t> id = e.Unsigned("id", 0xFFFF, std::nullopt);
  // Each optional stays empty when an earlier one failed, so the single check of shapesId stops on
  // the first error, which Unsigned has already reported.
  std::optional<uint32_t> spritesId = id ? e.Unsigned("sprites", 0xFFFF, *id) : std::nullopt;
  std::optional<uint32_t> shapesId =
      spritesId ? e.Unsigned("shapeList", 0xFFFF, *id) : std::nullopt;
  if (!shapesId) return false;
  std::optional<Rect16> placement = e.Rect("placement");
  if (!placement) return false;
  AniResource ani;
  ani.placement = *placement;
  if (e.Has("clip")) {
    std::optional<Rect16> clip = e.Rect("clip");
    if (!clip) return false;
    ani.clip = *clip;
  }
  ani.spriteField = *spritesId;

  std::vector<Shape> shapes;
  if (e.Has("shapes")) {
    const json& list = e.At("shapes");
    if (!list.is_array()) return e.Fail("\"shapes\" must be a list");
    for (size_t i = 0; i < list.size(); ++i) {
      Entry shape(list[i], e.WhereText() + ".shapes[" + std::to_string(i) + "]", context);
      if (!shape.CheckKeys({"bitmap", "registration"})) return false;
      std::optional<uint32_t> bitmap = shape.Unsigned("bitmap", 0xFFFF, std::nullopt);
      if (!bitmap) return false;
      // A shape may only use a bitmap built earlier in the same archive; bitmapSizes is the record
      // of those.
      if (!context.bitmapSizes.count(static_cast<uint16_t>(*bitmap))) {
        return shape.Fail("no bitmap " + std::to_string(*bitmap) + " in \"bitmaps\"");
      }
      Shape s;
      s.bitmapId = static_cast<uint16_t>(*bitmap);
      // Registration is optional and keeps Shape's defaults when absent.
      if (shape.Has("registration")) {
        std::optional<Point16> registration = PointFrom(shape.At("registration"));
        if (!registration) return shape.Fail("\"registration\" must be [x, y]");
        s.registrationX = registration->x;
        s.registrationY = registration->y;
      }
      shapes.push_back(s);
    }
  }

  SpriteList sprites;
  sprites.shapeListId = *shapesId;
  std::vector<std::pair<uint16_t, std::vector<uint8_t>>> scripts;
  if (e.Has("scripts")) {
    const json& list = e.At("scripts");
    if (!list.is_array()) return e.Fail("\"scripts\" must be a list");
    for (size_t i = 0; i < list.size(); ++i) {
      const std::string where = "scripts[" + std::to_string(i) + "]";
      const json* ops = &list[i];
      // A script given as a bare list takes the animation's id plus its index: with id 300,
      // scripts[2] becomes SCRP 302. A script given as an object with "id" and "ops" chooses its
      // own id.
      uint64_t scriptId = *id + i;
      if (list[i].is_object()) {
        Entry script(list[i], e.WhereText() + "." + where, context);
        if (!script.CheckKeys({"id", "ops"})) return false;
        std::optional<uint32_t> given = script.Unsigned("id", 0xFFFF, std::nullopt);
        if (!given) return false;
        if (!script.Has("ops")) return script.Fail("needs \"ops\"");
        scriptId = *given;
        ops = &script.At("ops");
      }
      if (!ops->is_array()) return e.Fail(where + ": must be a list of operations");
      // The derived id can pass 65535 (id 65535 at index 1 gives 65536), and 0 is refused as well,
      // so the message asks for an explicit id.
      if (scriptId == 0 || scriptId > 0xFFFF) {
        return e.Fail(where + ": its id would be " + std::to_string(scriptId) +
                      "; give \"id\" from 1 to 65535");
      }
      std::vector<AnimOp> parsed;
      for (size_t k = 0; k < ops->size(); ++k) {
        // Operation errors are reported on the animation entry, under a path like scripts[1][4].
        std::optional<AnimOp> op = ParseOp((*ops)[k], e, where + "[" + std::to_string(k) + "]");
        if (!op) return false;
        parsed.push_back(std::move(*op));
      }
      // Encoding can still fail for operations that parse but do not fit the script format.
      std::optional<std::vector<uint8_t>> bytes = EncodeAnimScript(parsed);
      if (!bytes) return e.Fail(where + ": an operation does not fit the format");
      sprites.scriptIds.push_back(static_cast<uint32_t>(scriptId));
      scripts.emplace_back(static_cast<uint16_t>(scriptId), std::move(*bytes));
    }
  }

  // Both lists are encoded before any resource is added, so a count the format cannot hold stops
  // the entry before anything is written.
  std::optional<std::vector<uint8_t>> spriteBytes = EncodeSpriteList(sprites);
  std::optional<std::vector<uint8_t>> shapeBytes = EncodeShapes(shapes);
  if (!spriteBytes || !shapeBytes) return e.Fail("too many scripts or shapes");
  const auto aniId = static_cast<uint16_t>(*id);
  // Add also reads the entry's "name" and "flags", so all these resources share them. Add fails on
  // a type and id that the writer already holds.
  if (!e.Add(kTagAnimation, aniId, EncodeAni(ani)) ||
      !e.Add(kTagSprites, static_cast<uint16_t>(*spritesId), std::move(*spriteBytes)) ||
      !e.Add(kTagShapes, static_cast<uint16_t>(*shapesId), std::move(*shapeBytes))) {
    return false;
  }
  for (auto& [scriptId, bytes] : scripts) {
    if (!e.Add(kTagScript, scriptId, std::move(bytes))) return false;
  }
  // Recorded only after every resource has been added, so a failed animation leaves no placement
  // for anim items.
  context.animationPlacements[aniId] = *placement;
  return true;
}

}  // namespace varrok::build
