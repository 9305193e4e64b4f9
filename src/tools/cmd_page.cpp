/*
 * Prints a readable dump of one page of an archive. First comes its item list (BITL), with every
 * item and property; script and notify entries are decoded into nested lines. Then comes its page
 * code (BCOD), with the string table and a token-by-token listing. Either resource may be absent,
 * but not both. The code module is loaded even without a BCOD, so entry listings can always ask it
 * for code printouts, and target ids are named from the same page's records.
 */
#include <cstdio>
#include <string>
#include <string_view>

#include "base/bytes.h"
#include "base/print.h"
#include "book/item.h"
#include "book/item_factory.h"
#include "book/script_entry.h"
#include "formats/archive.h"
#include "formats/page_resources.h"
#include "script/builtin_ids.h"
#include "script/code_module.h"
#include "script/interpreter.h"
#include "script/tokens.h"
#include "tools/commands.h"
#include "tools/tool_util.h"

namespace {

// Property data longer than this is shown cut, with its length.
constexpr size_t kMaxShownBytes = 48;

// Text with quotes and control bytes escaped, so every listing line stays one line.
std::string Quoted(std::string_view text) {
  // For example, a"b followed by a tab becomes "a\"b\x09". Bytes 0x80 and up pass through
  // unchanged, so multi-byte text stays whole.
  std::string out = "\"";
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (b < 0x20 || b == 0x7F) {
      out += port::Format("\\x%02x", b);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string Hex(std::span<const uint8_t> bytes) {
  std::string out;
  // For example, 50 bytes show the first 48 followed by " ... (50 bytes)", while exactly 48 bytes
  // show in full with no suffix.
  for (size_t i = 0; i < bytes.size() && i < kMaxShownBytes; ++i) {
    out += port::Format(i ? " %02x" : "%02x", bytes[i]);
  }
  if (bytes.size() > kMaxShownBytes) out += port::Format(" ... (%zu bytes)", bytes.size());
  return out;
}

// What a script entry listing refers to: the page's records (for target names) and its code.
struct PageContext {
  // References only: a PageContext lives just inside ListItems, while the records and the module
  // it refers to outlive it.
  const std::vector<varrok::ItemRecord>& records;
  const bk::CodeModule& code;
};

// The two special ids are checked before the records, so a record carrying either id is never
// named by it.
std::string TargetText(uint16_t id, const PageContext& page) {
  if (id == bk::kTargetOwner) return "the item itself";
  if (id == bk::kTargetEveryItem) return "every item";
  for (const varrok::ItemRecord& r : page.records) {
    if (r.itemId == id) return port::Format("item %u %s", id, Quoted(r.name).c_str());
  }
  return port::Format("item %u (not on this page)", id);
}

std::string SelectionText(uint16_t mode) {
  switch (mode) {
    case bk::kSelectSequence:
      return "each in turn, then used up";
    case bk::kSelectSequenceHold:
      return "each in turn, then the last again";
    case bk::kSelectCycle:
      return "each in turn, round and round";
    case bk::kSelectRandom:
      return "one at random";
    case bk::kSelectAllOnce:
      return "all, once";
    default:
      return port::Format("all (mode %u)", mode);
  }
}

std::string SenderText(uint16_t sender) {
  if (sender == 0) return "any sender";
  if (sender == bk::kSenderOwner) return "the item itself or the host";
  return port::Format("item %u", sender);
}

// "code at N: " and the printout of the code there.
std::string CodeText(uint32_t offset, const bk::CodeModule& code) {
  // An offset past the code is reported instead of being printed from, so a bad offset in an entry
  // never reaches CodePrintout.
  return port::Format("code at %u: %s", offset,
                      offset < code.code.size() ? bk::CodePrintout(code, offset).c_str()
                                                : "(outside the page code)");
}

// Declared ahead because entries and their bodies call each other for nested blocks.
void PrintEntry(const bk::ScriptEntry& e, const PageContext& page, size_t indent,
                const std::string& head);

// The lines under an entry's head: targets, selection, code, property, conditions, blocks.
void PrintEntryBody(const bk::ScriptEntry& e, const PageContext& page, size_t indent) {
  const std::string pad(indent, ' ');
  // A block's body is its sub-entries, each headed by its index. Stop entries and notify entries
  // show no targets.
  if (e.entryKind == bk::kScriptEntryKey && e.opcode == bk::kOpcodeBlock) {
    for (size_t i = 0; i < e.subEntries.size(); ++i) {
      PrintEntry(e.subEntries[i], page, indent, port::Format("[%zu] ", i));
    }
  } else if (e.entryKind == bk::kScriptEntryKey && e.opcode != bk::kOpcodeStop) {
    std::string targets;
    if (!e.targetNames.empty()) {
      // Names are used only in the two known modes; names in other modes are still listed but
      // marked as not used.
      const bool globals = e.nameMode == bk::kNamesMayBeGlobals;
      const bool used = globals || e.nameMode == bk::kPlainNames;
      targets = used ? (globals ? "names (or the globals of those names) " : "names ")
                     : port::Format("names in mode 0x%04x (not used) ", e.nameMode);
      for (size_t i = 0; i < e.targetNames.size(); ++i) {
        targets += (i ? ", " : "") + Quoted(e.targetNames[i]);
      }
    }
    for (uint16_t id : e.targetIds) {
      targets += (targets.empty() ? "" : ", ") + TargetText(id, page);
    }
    // With neither names nor ids, the entry acts on the item itself.
    port::Print("%stargets: %s; %s\n", pad.c_str(),
                targets.empty() ? "the item itself" : targets.c_str(),
                SelectionText(e.selectMode).c_str());
    if (e.opcode == bk::kOpcodeRunCode || e.opcode == bk::kOpcodeCodeJump ||
        e.opcode == bk::kOpcodeComputedJump) {
      port::Print("%s%s\n", pad.c_str(), CodeText(e.codeOffset, page.code).c_str());
    }
    if (e.opcode == bk::kOpcodeCodeJump) {
      port::Print("%sjump to [%u] when the code yields 0\n", pad.c_str(), e.jumpIndex);
    }
    if (e.opcode == bk::kOpcodeSetProperty) {
      const std::string name(varrok::PropertyKeyName(e.propertyKey));
      port::Print("%sproperty %u%s%s: %s\n", pad.c_str(), e.propertyKey, name.empty() ? "" : " ",
                  name.c_str(), Hex(e.propertyData).c_str());
    }
  }
  // Conditions are printed for every entry kind, blocks included.
  for (const std::string& condition : e.conditions) {
    port::Print("%sif %s\n", pad.c_str(), Quoted(condition).c_str());
  }
}

void PrintEntry(const bk::ScriptEntry& e, const PageContext& page, size_t indent,
                const std::string& head) {
  std::string when;
  // 0xFFFF means no event, so the line starts straight with what the entry does.
  if (e.event != 0xFFFF) {
    const std::string name(bk::EventName(e.event));
    when = port::Format("on event %u%s%s%s", e.event, name.empty() ? "" : " (", name.c_str(),
                        name.empty() ? "" : ")");
    if (e.event == bk::event::kMessage) {
      when += port::Format(" code %u from %s", e.messageCode, SenderText(e.messageSender).c_str());
    }
    when += ": ";
  }
  std::string what;
  if (e.entryKind == bk::kNotifyEntryKey) {
    const std::string name(bk::NotifyCodeName(e.opcode));
    what = port::Format("notify %s (code %u)", name.empty() ? "nothing" : name.c_str(), e.opcode);
    // For this notify code, selectMode chooses between four numeric values and a text.
    if (e.opcode == bk::kNotifyBookmarkOrText && e.selectMode == bk::kNotifyModeValues) {
      what += port::Format(" values %u, %u, %u, %u", e.notifyValues[0], e.notifyValues[1],
                           e.notifyValues[2], e.notifyValues[3]);
    } else if (e.opcode == bk::kNotifyBookmarkOrText) {
      what += " text " + Quoted(e.notifyText);
    } else if (e.opcode == bk::notify_cmd::kGoToPage || e.opcode == bk::notify_cmd::kIntroDone) {
      // For these codes, selectMode carries the value itself.
      what += port::Format(" value %u", e.selectMode);
    }
  } else {
    const std::string name = bk::OpcodeName(e.opcode);
    // The control opcodes read best in hex (0xfffe), the others in decimal as scripts use them.
    const std::string number =
        e.opcode >= 0x8000 ? port::Format("0x%04x", e.opcode) : port::Format("%u", e.opcode);
    what = name.empty() ? "opcode " + number + " (not known)" : name + " (opcode " + number + ")";
    if (e.opcode == bk::kOpcodeBlock) what += port::Format(", %zu entries", e.subEntries.size());
  }
  port::Print("%s%s%s%s\n", std::string(indent, ' ').c_str(), head.c_str(), when.c_str(),
              what.c_str());
  // A body indents 4 more than its head, and each nested block adds another 4.
  PrintEntryBody(e, page, indent + 4);
}

void ListItems(const std::vector<varrok::ItemRecord>& records, const bk::CodeModule& code) {
  const PageContext page{records, code};
  for (const varrok::ItemRecord& r : records) {
    std::string kind(bk::ItemKindNameOf(r.type));
    if (kind.empty()) kind = "item";
    port::Print("  item %u  kind %u %s  rect (%d, %d, %d, %d)  resource %u  name %s\n", r.itemId,
                r.type, kind.c_str(), r.rect.left, r.rect.top, r.rect.right, r.rect.bottom,
                r.resourceId, Quoted(r.name).c_str());
    for (const varrok::ItemProperty& p : r.properties) {
      const std::string name(varrok::PropertyKeyName(p.key));
      // Script and notify properties at least 6 bytes long are parsed as entries; shorter ones
      // fall through to the plain value forms below.
      if ((p.key == bk::kScriptEntryKey || p.key == bk::kNotifyEntryKey) && p.data.size() >= 6) {
        PrintEntry(bk::ParseScriptEntry(p.key, p.data), page, 4,
                   port::Format("%u %s: ", p.key, name.c_str()));
        continue;
      }
      std::string value;
      if (p.key == varrok::property::kScriptText) {
        std::string text(p.data.begin(), p.data.end());
        // Script text is cut at its first NUL; with none, the whole data is shown.
        value = Quoted(text.substr(0, text.find('\0')));
      } else if (p.key == varrok::property::kLoadScript && p.data.size() >= 4) {
        // The load script property holds a big-endian 32-bit code offset; shorter data is shown as
        // hex.
        value = CodeText(port::LoadU32BE(p.data.data()), code);
      } else {
        value = Hex(p.data);
      }
      port::Print("    %u%s%s: %s\n", p.key, name.empty() ? "" : " ", name.c_str(), value.c_str());
    }
  }
}

// Names for tokens with no operand to show. An empty view marks a code with no name here, which
// TokenText prints as "(no meaning)".
std::string_view TokenName(uint8_t code) {
  namespace t = bk::token;
  switch (code) {
    case t::kZero:
      return "0";
    case t::kEndStatement:
      return ";";
    case t::kEnd:
      return "end";
    case t::kConcat:
      return "&";
    case t::kMultiply:
      return "*";
    case t::kOpenParen:
      return "(";
    case t::kCloseParen:
      return ")";
    case t::kMinus:
      return "-";
    case t::kDecrement:
      return "--";
    case t::kAddAssign:
      return "+=";
    case t::kPlus:
      return "+";
    case t::kIncrement:
      return "++";
    case t::kEqual:
      return "==";
    case t::kSubtractAssign:
      return "-=";
    case t::kMultiplyAssign:
      return "*=";
    case t::kDivideAssign:
      return "/=";
    case t::kOpenBracket:
      return "[";
    case t::kCloseBracket:
      return "]";
    case t::kLess:
      return "<";
    case t::kGreater:
      return ">";
    case t::kConcatAssign:
      return "&=";
    case t::kDivide:
      return "/";
    case t::kAssign:
      return "=";
    case t::kLessEqual:
      return "<=";
    case t::kGreaterEqual:
      return ">=";
    case t::kNotEqual:
      return "!=";
    case t::kAnd:
      return "&&";
    case t::kComma:
      return ",";
    case t::kIntDivide:
      return "integer division";
    case t::kRemainder:
      return "integer remainder";
    case t::kNot:
      return "!";
    case t::kOr:
      return "||";
    case t::kTrue:
      return "true";
    case t::kFalse:
      return "false";
    case t::kNameExpression:
      return "name from expression";
    default:
      return {};
  }
}

// The operand is cast to 16 bits for the lookup, so offset 65536 finds the string at 0, while a
// miss message shows the uncast number.
std::string StringAt(const varrok::PageCode& page, int32_t offset) {
  auto it = page.strings.find(static_cast<uint16_t>(offset));
  return it == page.strings.end() ? "(no string at " + std::to_string(offset) + ")"
                                  : Quoted(it->second);
}

// The order of checks matters: identifiers and strings come first, then ten-thousandths numbers
// before plain kNumber. For example, operand 25000 shows as number 2.5.
std::string TokenText(const bk::Token& token, const varrok::PageCode& page) {
  namespace t = bk::token;
  if (token.code == t::kIdentifier) return "identifier " + StringAt(page, token.operand);
  if (token.code == t::kString) return "string " + StringAt(page, token.operand);
  if (token.IsTenThousandths()) return port::Format("number %g", token.operand / 10000.0);
  if (token.code == t::kNumber) return port::Format("integer %d", token.operand);
  if (t::IsIntegerConstant(token.code)) return port::Format("constant %d", token.operand);
  // Command tokens carry the command number in the operand's low byte; an unknown number is
  // printed as the number itself.
  if (t::IsCommand(token.code)) {
    const auto number = static_cast<uint8_t>(token.operand);
    std::string name(bk::CommandNameOf(token.code, number));
    if (name.empty()) name = std::to_string(number);
    const char* what = token.code == t::kGeneral       ? "built-in"
                       : token.code == t::kItemCommand ? "item command"
                                                       : "notification command";
    return port::Format("%s %s, %u arguments", what, name.c_str(), token.argumentCount);
  }
  // Codes at or beyond kFirstInvalid are called invalid before the name table is consulted.
  if (token.code >= t::kFirstInvalid) return "invalid";
  const std::string_view name = TokenName(token.code);
  return name.empty() ? "(no meaning)" : std::string(name);
}

// One line per token of the stream; stops at an operand that passes the end of the code.
void ListTokens(const varrok::PageCode& page) {
  for (size_t at = 0; at < page.code.size();) {
    const std::optional<bk::Token> token = bk::ReadToken(page.code, at);
    if (!token) {
      // The listing stops here because, once a token cannot be read, the start of the next token
      // is unknown.
      port::Print("    %04zx  %02x ran off the end\n", at, page.code[at]);
      return;
    }
    port::Print("    %04zx  %02x %s\n", at, token->code, TokenText(*token, page).c_str());
    // Each token advances by its own length, operands included.
    at += token->length;
  }
}

}  // namespace

int CmdPage(std::span<char*> args) {
  // Exactly ARCHIVE and ID are needed; anything else, or a bad id, prints the usage and returns 2.
  std::optional<uint16_t> id = args.size() == 2 ? varrok::ParseResourceId(args[1]) : std::nullopt;
  if (!id) {
    port::PrintTo(stderr, "usage: vrk page ARCHIVE ID\n");
    return 2;
  }
  std::optional<varrok::Archive> archive = varrok::OpenArchiveOrReport(args[0]);
  if (!archive) return 1;
  const varrok::ResourceEntry* items = archive->Find(varrok::kTagItemList, *id);
  const varrok::ResourceEntry* code = archive->Find(varrok::kTagPageCode, *id);
  if (!items && !code) {
    port::PrintTo(stderr, "no BITL %u and no BCOD %u\n", *id, *id);
    return 1;
  }
  varrok::PageCode page;
  // Without a BCOD the PageCode stays empty and the module is loaded from it, so every code offset
  // prints as outside the page code.
  if (code) page = varrok::ReadPageCode(archive->ReadResource(*code));
  bk::CodeModule module;
  module.Load(page.code, page.strings);
  if (items) {
    std::vector<varrok::ItemRecord> records = varrok::ReadItemList(archive->ReadResource(*items));
    port::Print("BITL %u: %zu items\n", *id, records.size());
    ListItems(records, module);
  } else {
    port::Print("BITL %u: none\n", *id);
  }
  if (code) {
    port::Print("BCOD %u: %zu code bytes, %zu strings\n", *id, page.code.size(),
                page.strings.size());
    port::Print("  strings:\n");
    // Strings are listed by offset, the same offsets that identifier and string tokens refer to.
    for (const auto& [offset, text] : page.strings) {
      port::Print("    %-6u %s\n", offset, Quoted(text).c_str());
    }
    port::Print("  tokens:\n");
    ListTokens(page);
  } else {
    port::Print("BCOD %u: none\n", *id);
  }
  return 0;
}
