/*
 * Turns the core's English error messages into the language of the window. A message is compared
 * with the system errors and then with a table of forms whose slots stand for names, numbers and
 * nested messages; Matches finds ways to cut the message into slots, TranslateSlots translates the
 * nested parts by calling Translate again, and Fill puts the results into the wording. The search
 * goes on until a reading is found in which every part is known. Failing that, a partly translated
 * message or the original is shown, so an error is not lost for want of a table entry.
 */
#include "ui/ErrorTexts.h"

#include <QCoreApplication>
#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <optional>
#include <vector>

#include "ui/TextBridge.h"

namespace velmora {

namespace {

// The same name has to stand in the macros of the tables below: they only mark texts for the
// translation tools, and the lookup with this context happens later.
constexpr const char* kContext = "velmora::ErrorTexts";

// A message form of the core and its Japanese wording. In the core's form {text} stands
// for a text kept as it is (a file name, a format's name), {n} for a number (commas
// between thousands allowed), {reason} for a message of its own, translated in turn, and
// {reasons} for such messages joined by "; ". The wording takes them as %1, %2, ... in the
// order they appear in the core's form. More specific forms come before the forms they
// would also match.
struct MessageForm {
  const char* core;
  const char* wording;
};

// The order decides between forms that both match. With "cannot clean {text}: {reason}" first,
// "cannot clean a.tif page 2 of 5: truncated" would take "a.tif page 2 of 5" for the file name.
// Wordings may use their slots in another order: for "a.tif: 2 of 10 pages failed, ..." the slots
// are %1 = a.tif, %2 = 2 and %3 = 10, and the Japanese names the 10 before the 2. A change to a
// core message needs the same change here, or it is shown untranslated.
constexpr MessageForm kForms[] = {
    // Jobs.
    {"cannot clean {text} page {n} of {n}: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 の %2/%3 ページを整えられません（%4）")},
    {"cannot clean {text}: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 を整えられません（%2）")},
    {"{text}: {n} of {n} pages failed, the others were written; {reasons}",
     QT_TRANSLATE_NOOP(
         "velmora::ErrorTexts",
         "%1: %3 ページ中 %2 ページを整えられませんでした。ほかのページは書き出しました。%4")},
    {"{text}: the pages read were written; {reasons}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1: 読み込めたページは書き出しました。%2")},
    {"No output for {text}: the cleaned page is empty ({n} x {n} pixels)",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "%1 は書き出しません: 整えたページが空です（%2 x %3 ピクセル）")},
    // Files.
    {"No pack written to {text}: no page to put in it",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 は書き出しません: まとめるページがありません")},
    {"cannot store {text}: 4 GiB or more, too large for an entry",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "%1 を格納できません（4 GiB 以上あり、項目 1 つには大きすぎます）")},
    {"cannot store an entry with so long a name",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "名前の長すぎる項目は格納できません")},
    {"cannot pack {text}: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 をまとめられません（%2）")},
    {"passed over {text}: an archive inside the archive",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 は飛ばしました: 書庫の中の書庫です")},
    {"cannot read {text} after entry {text}: {reason}; the entries after it are lost",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "%1 を %2 より後ろは読み込めません（%3）。それより後ろの項目は失われます")},
    {"cannot read {text} page {n} of {n}: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 の %2/%3 ページを読み込めません（%4）")},
    {"cannot read {text}: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 を読み込めません（%2）")},
    {"cannot write {text}: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 に書き込めません（%2）")},
    {"cannot encode {text}: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 形式に変換できません（%2）")},
    {"it is a folder", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "フォルダです")},
    {"not a regular file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "通常のファイルではありません")},
    {"it has one page only",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページは 1 枚しかありません")},
    // Pages.
    {"it is {reason}, not a regular file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1で、通常のファイルではありません")},
    {"it leads to {text}, {reason}, not a regular file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "行き先の %1 は%2で、通常のファイルではありません")},
    {"a FIFO", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "名前付きパイプ")},
    {"a character device", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "キャラクタデバイス")},
    {"a block device", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ブロックデバイス")},
    {"a socket", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ソケット")},
    {"something else", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ほかの種類のもの")},
    // Archives and packs.
    {"no page files in it ({reason})",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページのファイルが入っていません（%1）")},
    {"no page files in it",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページのファイルが入っていません")},
    {"more than {n} pages, the limit for one file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "%1 ページを超えています（1 つのファイルの上限です）")},
    {"more than {n} entries, the limit for an archive",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "項目が %1 を超えています（書庫 1 つの上限です）")},
    {"more than {n} MiB uncompressed, the limit for one entry",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "展開すると %1 MiB を超えます（項目 1 つの上限です）")},
    {"more than {n} MiB uncompressed in all, the limit for an archive",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "展開すると全部で %1 MiB を超えます（書庫 1 つの上限です）")},
    {"encrypted (passwords are not supported)",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "暗号化されています（パスワードには対応していません）")},
    {"holds more data than its header says",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ヘッダーに書かれたより多くのデータがあります")},
    {"not an archive", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "書庫ではありません")},
    {"damaged archive", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "書庫が壊れています")},
    {"damaged entry", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "項目が壊れています")},
    {"not a page file", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページのファイルではありません")},
    {"no page {n}", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 ページ目はありません")},
    {"its format cannot be read", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "形式が読み込めません")},
    {"the lossless encoding failed",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "劣化のない変換に失敗しました")},
    {"the encoded page does not match its size",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "変換したページが大きさと合いません")},
    {"truncated strip {n}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ファイルが途中で切れています（ストリップ %1）")},
    {"truncated tile {n}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ファイルが途中で切れています（タイル %1）")},
    {"truncated", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ファイルが途中で切れています")},
    {"empty file", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ファイルが空です")},
    {"not a {text} file", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 ファイルではありません")},
    {"too many scans", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "スキャンの数が多すぎます")},
    {"unsupported PNG layout",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していない PNG の画素の形式です")},
    {"no picture in the file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ファイルに画像がありません")},
    {"no colour table", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "カラーテーブルがありません")},
    {"invalid BMP colour mask",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "BMP のカラーマスクが正しくありません")},
    {"unsupported BMP header size {n}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していない BMP ヘッダーの大きさです（%1）")},
    {"unsupported BMP compression {n}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していない BMP の圧縮方式です（%1）")},
    {"unsupported BMP bit depth {n} with compression {n}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "対応していない BMP のビット数です（%1 ビット、圧縮方式 %2）")},
    {"unsupported JPEG colour space with {n} components",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していない JPEG の色空間です（%1 成分）")},
    {"empty picture ({n} x {n} pixels)",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "画像が空です（%1 x %2 ピクセル）")},
    {"picture too large: {n} x {n} pixels, the limit is {n} megapixels",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "画像が大きすぎます（%1 x %2 ピクセル、上限は %3 メガピクセル）")},
    {"picture too large: {n} x {n} pixels, the limit is {n} pixels",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "画像が大きすぎます（%1 x %2 ピクセル、上限は %3 ピクセル）")},
    {"picture far larger than its file can describe ({n} x {n} pixels in {n} bytes)",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "画像の大きさがファイルに見合いません（%3 バイトで %1 x %2 ピクセル）")},
    {"bitmap of {n} x {n} pixels is too large",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "%1 x %2 ピクセルの画像は大きすぎます")},
    {"empty page", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページが空です")},
    {"page larger than 65535 pixels",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページが 65535 ピクセルを超えています")},
    {"page too large for a BMP file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページが BMP ファイルには大きすぎます")},
    {"cannot reduce the colours", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "色数を減らせません")},
    // TIFF.
    {"no such page", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "そのページはありません")},
    {"truncated: page outside the file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "ファイルが途中で切れています（ページがファイルの外にあります）")},
    {"unreadable page directory",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページの情報を読み込めません")},
    {"no strip or tile sizes",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ストリップやタイルの大きさが書かれていません")},
    {"unsupported tile layout",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していないタイルの形式です")},
    {"unreadable pixels", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "画素を読み込めません")},
    {"no picture size", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "画像の大きさが書かれていません")},
    {"unsupported samples per pixel",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していない画素あたりのサンプル数です")},
    {"unsupported sample format {n}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していないサンプル形式です（%1）")},
    {"unsupported inks (not CMYK)",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していないインクです（CMYK ではありません）")},
    {"unsupported layout: {n} bits, {n} samples per pixel",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "対応していない画素の形式です（%1 ビット、画素あたり %2 サンプル）")},
    {"unsupported layout: {reason}",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していない画素の形式です（%1）")},
    {"unsupported palette of {n} bits",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "対応していない %1 ビットのパレットです")},
    {"palette picture without a colour map",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "パレット画像にカラーマップがありません")},
    {"the chain of pages loops back after {n} pages",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "ページのつながりが %1 ページのあとで輪になっています")},
    {"too many pages: more than {n}, the limit is {n} pages",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts",
                       "ページが多すぎます（%1 ページを超えています。上限は %2 ページ）")},
    {"no page in the file",
     QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ファイルにページがありません")},
    {"cannot start", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "書き出しを始められません")},
    {"cannot write the page", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "ページを書き出せません")},
    // Anywhere.
    {"out of memory", QT_TRANSLATE_NOOP("velmora::ErrorTexts", "メモリが足りません")},
};

// System errors, as the C library words them (std::strerror) in the core's messages.
struct SystemError {
  int code;
  struct {
    const char* source;
    const char* comment;  // the C library's English wording; it tells equal wordings apart
  } wording;
};

// The macro expands to a braced pair of source and comment, which fills the wording member.
// Messages are compared with what strerror returns for the code at run time, not with the English
// comment, which only serves the translation lookup: EBUSY and ETXTBSY share one Japanese text and
// can still be translated differently.
constexpr SystemError kSystemErrors[] = {
    {ENOENT, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ファイルまたはフォルダがありません",
                                "No such file or directory")},
    {EACCES, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "アクセスが許可されていません",
                                "Permission denied")},
    {EPERM, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "操作が許可されていません",
                               "Operation not permitted")},
    {ENOSPC, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ディスクの空きがありません",
                                "No space left on device")},
    {EDQUOT, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ディスクの使用量の上限を超えました",
                                "Disk quota exceeded")},
    {EROFS, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "読み込み専用のファイルシステムです",
                               "Read-only file system")},
    {EISDIR, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "フォルダです", "Is a directory")},
    {ENOTDIR,
     QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "フォルダではありません", "Not a directory")},
    {EEXIST, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ファイルがすでにあります", "File exists")},
    {EIO, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "入出力エラーです", "Input/output error")},
    {ENAMETOOLONG,
     QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ファイル名が長すぎます", "File name too long")},
    {ELOOP, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "シンボリックリンクが多すぎます",
                               "Too many levels of symbolic links")},
    {ENOMEM,
     QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "メモリが足りません", "Cannot allocate memory")},
    {EMFILE, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "開いているファイルが多すぎます",
                                "Too many open files")},
    {ENFILE,
     QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "システム全体で開いているファイルが多すぎます",
                        "Too many open files in system")},
    {EFBIG, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ファイルが大きすぎます", "File too large")},
    {EBUSY,
     QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ファイルが使用中です", "Device or resource busy")},
    {ETXTBSY, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "ファイルが使用中です", "Text file busy")},
    {ENXIO, QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "デバイスまたはアドレスがありません",
                               "No such device or address")},
    {EINVAL,
     QT_TRANSLATE_NOOP3("velmora::ErrorTexts", "引数が正しくありません", "Invalid argument")},
};

// Joins the messages of a {reasons} slot.
constexpr const char* kReasonSeparator = QT_TRANSLATE_NOOP("velmora::ErrorTexts", "；");

// Nested messages deeper than this are kept as they are.
constexpr int kMaxDepth = 4;

// Text, Reason and Reasons are matched in the same way and differ only in how TranslateSlots
// treats what they caught; Number accepts nothing but digits and the commas between them.
enum class Slot { None, Text, Number, Reason, Reasons };

struct Token {
  QString literal;  // when slot is None
  Slot slot = Slot::None;
};

// Splits a form into literals and slots: "cannot read {text}: {reason}" becomes the literal
// "cannot read ", a Text slot, the literal ": " and a Reason slot. Every opening brace needs its
// closing one; without it close would be -1, pos would return to 0 and the loop would not end.
std::vector<Token> Parse(const char* form) {
  std::vector<Token> tokens;
  const QString text = QString::fromUtf8(form);
  qsizetype pos = 0;
  while (pos < text.size()) {
    const qsizetype open = text.indexOf(QLatin1Char('{'), pos);
    if (open < 0) {
      tokens.push_back({text.mid(pos), Slot::None});
      break;
    }
    if (open > pos) tokens.push_back({text.mid(pos, open - pos), Slot::None});
    const qsizetype close = text.indexOf(QLatin1Char('}'), open);
    const QString name = text.mid(open + 1, close - open - 1);
    // A name other than these three becomes a Text slot, so a misspelt {reason} would still match
    // but leave its part untranslated.
    const Slot slot = name == QLatin1String("n")         ? Slot::Number
                      : name == QLatin1String("reason")  ? Slot::Reason
                      : name == QLatin1String("reasons") ? Slot::Reasons
                                                         : Slot::Text;
    tokens.push_back({QString(), slot});
    pos = close + 1;
  }
  return tokens;
}

const std::vector<std::vector<Token>>& ParsedForms() {
  // Parsed once, on the first call. The order is that of kForms, and Translate relies on it when
  // it uses one index for both.
  static const std::vector<std::vector<Token>> forms = [] {
    std::vector<std::vector<Token>> parsed;
    for (const MessageForm& form : kForms) parsed.push_back(Parse(form.core));
    return parsed;
  }();
  return forms;
}

// Calls visit with the slot texts of every way tokens[i...] matches text from pos on,
// shortest slot texts first, until visit returns true. Returns whether it did.
bool Matches(const std::vector<Token>& tokens, size_t i, const QString& text, qsizetype pos,
             QStringList& captures, const std::function<bool(const QStringList&)>& visit) {
  // The message has to be used up to its last character. When visit then returns false, the
  // callers further up try their next way to cut the text.
  if (i == tokens.size()) return pos == text.size() && visit(captures);
  const Token& token = tokens[i];
  if (token.slot == Slot::None) {
    return text.mid(pos).startsWith(token.literal) &&
           Matches(tokens, i + 1, text, pos + token.literal.size(), captures, visit);
  }
  if (token.slot == Slot::Number) {
    // Digits, with thousands separated by commas ("1,000").
    qsizetype end = pos;
    // The longest run is taken and no shorter one is tried. In "more than 1,000, the limit is
    // 1,000 pages" the first number is "1,000": its inner comma has a digit after it, while the
    // one before " the limit" does not and is left for the next literal.
    while (end < text.size() &&
           (text[end].isDigit() || (end > pos && text[end] == QLatin1Char(',') &&
                                    end + 1 < text.size() && text[end + 1].isDigit()))) {
      ++end;
    }
    if (end == pos) return false;
    captures.push_back(text.mid(pos, end - pos));
    const bool done = Matches(tokens, i + 1, text, end, captures, visit);
    captures.pop_back();
    return done;
  }
  // A slot of text ends where the next literal begins, or at the end of the message.
  const bool last = i + 1 == tokens.size();
  const QString next = last ? QString() : tokens[i + 1].literal;
  // Starting one past pos keeps a slot from being empty, so a message with nothing after "cannot
  // read a.png: " does not match that form.
  for (qsizetype end = pos + 1; end <= text.size(); ++end) {
    // A slot at the end of the form can only take the whole rest, so this loop runs once for it.
    if (last) end = text.size();
    if (!last && !next.isEmpty()) {
      // Jumps to the next place where the slot could end. For "cannot read a: b.png: truncated"
      // the name is first "a", which leaves the unknown reason "b.png: truncated"; the search then
      // goes on to the second ": " and gets the name "a: b.png" with the known reason "truncated".
      end = text.indexOf(next, end);
      if (end < 0) break;
    }
    captures.push_back(text.mid(pos, end - pos));
    const bool done = Matches(tokens, i + 1, text, end, captures, visit);
    // Removed after a success too, so the list is complete only while visit runs, and visit has to
    // use or copy it there.
    captures.pop_back();
    if (done) return true;
  }
  return false;
}

// Puts the slot texts into a wording's %1, %2, ... in one pass, so that a "%2" inside a
// file name stays as it is.
QString Fill(const QString& wording, const QStringList& values) {
  QString out;
  for (qsizetype i = 0; i < wording.size(); ++i) {
    if (wording[i] == QLatin1Char('%') && i + 1 < wording.size() && wording[i + 1].isDigit()) {
      // One digit is read, so a wording can address %1 to %9, and "%10" would mean %1 followed by
      // a 0. A number without a value stays in the text as written.
      const int n = wording[i + 1].digitValue();
      if (n >= 1 && n <= values.size()) {
        out += values[n - 1];
        ++i;
        continue;
      }
    }
    out += wording[i];
  }
  return out;
}

struct Translated {
  QString text;
  bool known;  // every part of the message was in the tables
};

// Declared ahead because the two functions call each other: TranslateSlots hands each nested
// message back with a depth one greater.
Translated Translate(const QString& message, int depth);

// The slot texts of one match, translated: file names and numbers as they are, reasons in
// turn.
Translated TranslateSlots(const std::vector<Token>& tokens, const QStringList& captures,
                          const char* wording, int depth) {
  QStringList values;
  bool known = true;
  qsizetype k = 0;
  for (const Token& token : tokens) {
    if (token.slot == Slot::None) continue;
    // Literals catch nothing, so k moves on only at slots and stays in step with the captures.
    const QString& slot = captures[k++];
    if (token.slot == Slot::Reason) {
      const Translated reason = Translate(slot, depth + 1);
      known = known && reason.known;
      values << reason.text;
    } else if (token.slot == Slot::Reasons) {
      QStringList reasons;
      for (const QString& part : slot.split(QStringLiteral("; "))) {
        // Each part is translated by itself: one unknown part makes the whole match count as not
        // known, yet the others still appear translated if this match is the one used in the end.
        const Translated reason = Translate(part, depth + 1);
        known = known && reason.known;
        reasons << reason.text;
      }
      values << reasons.join(QCoreApplication::translate(kContext, kReasonSeparator));
    } else {
      values << slot;
    }
  }
  return {Fill(QCoreApplication::translate(kContext, wording), values), known};
}

// For "cannot write /x/page.bmp: Not a directory" no system error equals the whole message, but
// the form "cannot write {text}: {reason}" matches. Its reason comes back here at depth 1, equals
// the text of ENOTDIR and is known, so the result is "/x/page.bmp に書き込めません（フォルダではありません）", or its
// translation.
Translated Translate(const QString& message, int depth) {
  // Depths 0 to 4 are translated. Each level may try several cuts of its text, so the limit also
  // bounds the work on a long message.
  if (depth > kMaxDepth) return {message, false};
  for (const SystemError& e : kSystemErrors) {
    // Compared as a whole, so a system error inside a longer message is found only once a form has
    // cut it out as a reason. The text is copied at once, as a later strerror call may reuse its
    // buffer.
    if (message == QString::fromLocal8Bit(std::strerror(e.code))) {
      return {QCoreApplication::translate(kContext, e.wording.source, e.wording.comment), true};
    }
  }
  // The first form that matches with every part known wins; failing that, the first form
  // that matches at all, with the parts it does not know kept as they are.
  std::optional<Translated> partial;
  const std::vector<std::vector<Token>>& forms = ParsedForms();
  for (size_t f = 0; f < forms.size(); ++f) {
    std::optional<Translated> found;
    QStringList captures;
    Matches(forms[f], 0, message, 0, captures, [&](const QStringList& match) {
      const Translated t = TranslateSlots(forms[f], match, kForms[f].wording, depth);
      // The first match is kept until a fully known one replaces it. Returning known ends the
      // search at that match; otherwise Matches goes on to the next cut.
      if (!found || t.known) found = t;
      return t.known;
    });
    if (found && found->known) return *found;
    // Later forms are still tried, since one of them may be known in full. If "cannot read a.tif
    // page 2 of 5: ..." ends in an unknown reason, both the page form and the shorter "cannot read
    // {text}: {reason}" match in part, and the earlier, more exact one is kept.
    if (found && !partial) partial = found;
  }
  // Marked as not known even though some of it is translated, so that an enclosing message goes on
  // looking for a better reading.
  if (partial) return {partial->text, false};
  return {message, false};
}

}  // namespace

// Whether every part was known matters only during the search; the caller gets the best text
// found, at worst the message unchanged.
QString WindowMessage(const std::string& message) { return Translate(FromNative(message), 0).text; }

QString WindowErrorText(const std::exception& error) {
  // Tested by type, because the text of what() for bad_alloc is up to the standard library and
  // need not be in the tables.
  if (dynamic_cast<const std::bad_alloc*>(&error) != nullptr) {
    return QCoreApplication::translate("velmora::ErrorTexts", "メモリが足りません");
  }
  return WindowMessage(error.what());
}

QString UnknownErrorText() {
  // The context is spelled out here, and not taken from kContext, because the translation tools
  // collect the text from this very call and need literals for both.
  return QCoreApplication::translate("velmora::ErrorTexts", "原因のわからないエラーが起きました");
}

}  // namespace velmora
