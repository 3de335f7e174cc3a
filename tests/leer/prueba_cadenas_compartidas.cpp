// The shared strings of an xlsx workbook read by the fast XML reader give exactly what the general
// parser gives: the same texts, or the same failure text, for every kind of run, phonetic run,
// reference, escape and damage (a table of hand-made parts and random ones with a fixed seed).
// The escapes "_xHHHH_" rewritten in place give what the former copying rewrite gave.
#include <gtest/gtest.h>
#include <zip.h>

#include <random>
#include <string>
#include <vector>

#include "apoyo_archivos.h"
#include "base/unicode.h"
#include "leer/libro/xlsx_partes.h"
#include "leer/libro/zip_xml.h"

namespace hk {
namespace {

using namespace prueba;

// The packages written here hold this single part and are no complete workbooks; the reader is
// handed the part's name directly.
constexpr const char* kParte = "xl/sharedStrings.xml";
constexpr const char* kRaiz = "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
constexpr const char* kDeclaracion = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";

// The source only points at the bytes of `datos` (the last argument, 0, leaves their ownership
// here), so they must stay alive until zip_close has written them.
bool escribir_paquete(const std::string& ruta, const std::string& datos) {
  int err = 0;
  zip_t* z = zip_open(ruta.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  if (!z) return false;
  zip_source_t* src = zip_source_buffer(z, datos.data(), datos.size(), 0);
  if (zip_file_add(z, kParte, src, ZIP_FL_OVERWRITE) < 0) {
    // A successful zip_file_add takes over the source; after a failed one it still belongs to the
    // caller and has to be freed. zip_discard then drops the archive without writing it.
    zip_source_free(src);
    zip_discard(z);
    return false;
  }
  return zip_close(z) == 0;
}

// What one road gave: the failure text, or every string.
std::string describir(const Resultado<CadenasCompartidas>& r) {
  // A success starts with a digit and a failure with FALLO, so the two can never compare equal.
  if (!r) return "FALLO " + r.error();
  std::string s = std::to_string(r->size()) + ":";
  // The brackets keep empty strings visible: four strings of which only the first has text give
  // 4:[Ana][][][].
  for (size_t i = 0; i < r->size(); ++i) {
    s += "[";
    s += (*r)[i];
    s += "]";
  }
  return s;
}

// Both roads on one part; answers the general road's description.
std::string comparar(const CarpetaTemporal& dir, const std::string& parte, const std::string& que) {
  // The same path serves each part in turn; ZIP_TRUNCATE discards what the previous one left
  // there.
  const std::string ruta = dir / "cadenas.zip";
  EXPECT_TRUE(escribir_paquete(ruta, parte));
  auto zip = ArchivoZip::abrir(ruta, "xlsx workbook");
  EXPECT_TRUE(zip.ok());
  if (!zip) return "";
  // The last argument, true, asks for the general parser; the call below leaves it out and takes
  // the fast reader.
  auto general = leer_cadenas_xlsx(*zip, kParte, true);
  auto rapido = leer_cadenas_xlsx(*zip, kParte);
  EXPECT_EQ(describir(rapido), describir(general)) << que << "\n" << parte;
  // The descriptions alone could hide a wrong split: "a" and "b][c" read as 2:[a][b][c], and so do
  // "a][b" and "c". When both roads succeed the tables themselves are compared too.
  if (general && rapido) {
    EXPECT_TRUE(*general == *rapido) << que;
  }
  return describir(general);
}

std::string sst(const std::string& cuerpo) { return std::string(kDeclaracion) + kRaiz + cuerpo + "</sst>"; }

TEST(CadenasCompartidas, CadaFormaDaLoMismoPorAmbosCaminos) {
  CarpetaTemporal dir;
  struct Caso {
    const char* que;
    std::string parte;
    std::string esperado;  // the general road's answer where it shows what the case is about
  };
  const std::string bom = "\xEF\xBB\xBF";
  // Elements count when they are in the spreadsheet namespace, with or without a prefix, or in
  // none at all. That is why the foreign root gives "0:" and o:t adds nothing. Line ends follow
  // the XML rule that turns both \r\n and a lone \r into \n.
  const std::vector<Caso> casos = {
      {"plain", sst("<si><t>Ana</t></si><si><t></t></si><si><t/></si><si/>"), "4:[Ana][][][]"},
      {"rich runs", sst("<si><r><rPr><b/></rPr><t>Ne</t></r><r><t xml:space=\"preserve\"> gro </t></r></si>"),
       "1:[Ne gro ]"},
      {"phonetic runs skipped",
       sst("<si><t>漢字</t><rPh sb=\"0\" eb=\"2\"><t>かんじ</t></rPh><phoneticPr fontId=\"1\"/></si>"), "1:[漢字]"},
      {"nested phonetic", sst("<si><rPh><rPh><t>a</t></rPh><t>b</t></rPh><t>c</t></si>"), ""},
      {"entities and references",
       sst("<si><t>&lt;a&gt; &amp; &quot;b&quot; &apos;c&apos; &#65;&#x42;&#x1F600;</t></si>"), ""},
      {"escapes", sst("<si><t>_x0041__x000D__xD83D__xDE00__xD800_x_x12_ _X0041_ _x00e9_</t></si>"), ""},
      {"escape split by a reference", sst("<si><t>_x00&#52;1_</t></si>"), ""},
      {"white space kept", sst("<si><t>  a\tb\n c  </t></si><si><t>\xC2\xA0\xE3\x80\x80</t></si>"), ""},
      {"cdata", sst("<si><t><![CDATA[<x> & ]]></t></si>"), ""},
      {"comment and instruction", sst("<si><!-- c --><t>a<?pi x?>b</t></si>"), ""},
      {"carriage returns", sst("<si><t>a\r\nb\rc</t></si>"), "1:[a\nb\nc]"},
      {"text outside t ignored", sst("<si>x<t>a</t>y</si>"), "1:[a]"},
      {"t outside si ignored", sst("<t>z</t><si><t>a</t></si>"), "1:[a]"},
      {"other namespace ignored",
       std::string(kDeclaracion) + kRaiz + "<si xmlns:o=\"urn:otro\"><o:t>no</o:t><t>si</t></si></sst>", "1:[si]"},
      {"prefixed spreadsheet namespace",
       "<x:sst xmlns:x=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><x:si><x:t>p</x:t></x:si></x:sst>",
       "1:[p]"},
      {"no namespace", "<sst><si><t>n</t></si></sst>", "1:[n]"},
      {"foreign root", "<sst xmlns=\"urn:otro\"><si><t>n</t></si></sst>", "0:"},
      {"byte order mark", bom + sst("<si><t>b</t></si>"), "1:[b]"},
      {"no declaration", std::string(kRaiz) + "<si><t>a</t></si></sst>", "1:[a]"},
      {"single quotes, lower-case encoding",
       "<?xml version='1.0' encoding='utf-8'?>" + std::string(kRaiz) + "<si><t>a</t></si></sst>", "1:[a]"},
      {"latin-1 declared",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>" + std::string(kRaiz) + "<si><t>\xE9</t></si></sst>", ""},
      {"ascii declared, non-ascii text",
       "<?xml version=\"1.0\" encoding=\"US-ASCII\"?>" + std::string(kRaiz) + "<si><t>\xC3\xA9</t></si></sst>", ""},
      {"bad declaration", "<?xml versio=\"1.0\"?>" + std::string(kRaiz) + "</sst>", ""},
      {"declaration not first", " <?xml version=\"1.0\"?>" + std::string(kRaiz) + "</sst>", ""},
      {"non-ascii element name", sst("<si><t>a</t><é/></si>"), ""},
      {"non-ascii bad name char", sst("<si><t>a</t><a\xC3\x97/></si>"), ""},
      {"attributes", sst("<si a=\"1\" b='2'><t x=\"&amp;&#9;\">a</t></si>"), "1:[a]"},
      {"unique count",
       "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" "
       "uniqueCount=\"2\"><si><t>a</t></si><si><t>b</t></si></sst>",
       "2:[a][b]"},
      // Damage: the general road's failure text stands.
      {"doctype", "<!DOCTYPE sst []>" + std::string(kRaiz) + "</sst>", ""},
      {"undefined entity", sst("<si><t>&nbsp;</t></si>"), ""},
      {"bad character reference", sst("<si><t>&#0;</t></si>"), ""},
      {"control character", sst("<si><t>a\x01</t></si>"), ""},
      {"bad utf-8", sst("<si><t>a\xC3(</t></si>"), ""},
      {"mismatched tag", sst("<si><t>a</si></t>"), ""},
      {"unclosed", std::string(kDeclaracion) + kRaiz + "<si><t>a</t>", ""},
      {"duplicate attribute", sst("<si a=\"1\" a=\"2\"/>"), ""},
      {"lt in attribute", sst("<si a=\"<\"/>"), ""},
      {"cdata end in text", sst("<si><t>a]]>b</t></si>"), ""},
      {"junk after root", sst("") + "<x/>", ""},
      {"text after root", sst("") + "x", ""},
      {"empty part", "", ""},
      {"only a declaration", kDeclaracion, ""},
  };
  for (const auto& c : casos) {
    const std::string general = comparar(dir, c.parte, c.que);
    // With no expected answer, the agreement of the two roads, already checked in comparar, is the
    // whole test.
    if (!c.esperado.empty()) {
      EXPECT_EQ(general, c.esperado) << c.que;
    }
  }
}

// A random part of shared strings: runs, phonetic runs, references, escapes, CDATA, comments and
// now and then a fault.
std::string parte_al_azar(std::mt19937& g) {
  // Draws a number from 0 to k - 1, so k must be above zero.
  auto n = [&](int k) { return static_cast<int>(g() % static_cast<unsigned>(k)); };
  // Pieces can join into escapes that no single one holds: "_x12", "a", "a" and "_x0041_" in a row
  // contain "_x12aa_", whose closing underscore is also the opening one of the next piece.
  const std::vector<std::string> trozos = {"a",        "Zé",       "漢",
                                           "😀",        " ",        "\t",
                                           "\n",       "\r\n",     "&amp;",
                                           "&lt;",     "&#x263A;", "&#233;",
                                           "_x0041_",  "_x000a_",  "_xD83D__xDE00_",
                                           "_xDE00_",  "_x12",     "<![CDATA[<&>]]>",
                                           "<!--c-->", "\xC2\xA0", "\xE3\x80\x80",
                                           "ß",        "İ"};
  // Any one of these makes the whole part malformed, so both roads must fail, and with the same
  // text.
  const std::vector<std::string> danos = {"&bad;", "\x01", "\xFF", "<", "]]>", "&#xD800;"};
  auto texto = [&] {
    std::string t;
    for (int k = n(5); k > 0; --k) t += trozos[static_cast<size_t>(n(static_cast<int>(trozos.size())))];
    // The chance is per text, not per part. A part averages about thirty texts, so roughly one
    // part in eight carries a fault and the rest exercise successful reading.
    if (n(200) == 0) t += danos[static_cast<size_t>(n(static_cast<int>(danos.size())))];
    return t;
  };
  auto t = [&] { return std::string(n(3) == 0 ? "<t xml:space=\"preserve\">" : "<t>") + texto() + "</t>"; };
  std::string cuerpo;
  // From 0 to 39 strings, so a table with no strings at all comes up as well.
  for (int i = n(40); i > 0; --i) {
    cuerpo += "<si>";
    switch (n(4)) {
      case 0: cuerpo += t(); break;
      case 1:
        for (int k = 1 + n(3); k > 0; --k) cuerpo += "<r>" + std::string(n(2) ? "<rPr><b/></rPr>" : "") + t() + "</r>";
        break;
      case 2: cuerpo += t() + "<rPh sb=\"0\" eb=\"1\">" + t() + "</rPh><phoneticPr fontId=\"1\"/>"; break;
      // Text placed straight inside si, with no t around it, is not part of the string, but its
      // references and faults still have to be parsed.
      default: cuerpo += texto(); break;
    }
    cuerpo += "</si>";
  }
  return sst(cuerpo);
}

TEST(CadenasCompartidas, PartesAlAzarDanLoMismo) {
  CarpetaTemporal dir;
  const uint32_t semilla = 20261218;
  std::mt19937 g(semilla);
  // One generator runs through all the parts, so a part can only be made again by generating those
  // before it.
  for (int i = 0; i < 150; ++i) {
    SCOPED_TRACE("seed " + std::to_string(semilla) + ", part " + std::to_string(i));
    comparar(dir, parte_al_azar(g), "random");
  }
}

// The former rewrite of the escapes, which copied the text, kept as the reference.
void descifrar_escapes_copiando(std::string& s, size_t desde) {
  // The search starts at `desde`, so an escape that begins before it stays as written. Without any
  // "_x" from there on, the string is left untouched.
  size_t i = s.find("_x", desde);
  if (i == std::string::npos) return;
  auto hex = [](char ch) -> int {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'a' && ch <= 'f') return ch - 'a' + 10;
    if (ch >= 'A' && ch <= 'F') return ch - 'A' + 10;
    return -1;
  };
  // Gives the value of the escape that starts at j, from 0 to 65535, or -1 if there is none.
  auto escape = [&s, &hex](size_t j) -> int {
    // The length is checked before any character is read, which lets the caller ask about a place
    // at or past the end, as it does when looking for a second half.
    if (j + 7 > s.size() || s[j] != '_' || s[j + 1] != 'x' || s[j + 6] != '_') return -1;
    int v = 0;
    for (size_t k = j + 2; k < j + 6; ++k) {
      int h = hex(s[k]);
      if (h < 0) return -1;
      // For "0041" the value goes 0, 0, 4, 65.
      v = v * 16 + h;
    }
    return v;
  };
  std::string r = s.substr(0, i);
  while (i < s.size()) {
    // Zero is a valid value, from "_x0000_", so only a negative one means no escape.
    if (int v = escape(i); v >= 0) {
      char32_t cp = static_cast<char32_t>(v);
      // A first half of a surrogate pair counts only if the escape of a second half follows at
      // once. "_xD83D__xDE00_" gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and all 14 characters are
      // consumed.
      if (cp >= 0xD800 && cp < 0xDC00) {
        int w = escape(i + 7);
        if (w >= 0xDC00 && w < 0xE000) {
          utf8_agregar(r, 0x10000 + ((cp - 0xD800) << 10) + (static_cast<char32_t>(w) - 0xDC00));
          i += 14;
          continue;
        }
      }
      // UTF-8 has no form for half a pair, so a lone one becomes U+FFFD. Only its own 7 characters
      // are consumed, and an escape after it is still decoded: "_xD83D__x0041_" gives U+FFFD and
      // then A.
      utf8_agregar(r, (cp >= 0xD800 && cp < 0xE000) ? U'\uFFFD' : cp);
      // The closing underscore is consumed and the output is not scanned again, so "_x005F_x0041_"
      // becomes the plain text "_x0041_".
      i += 7;
      continue;
    }
    // Moving on by a single byte finds an escape that starts inside a failed one: "_x_x0041_"
    // gives "_xA".
    r.push_back(s[i]);
    ++i;
  }
  s = std::move(r);
}

TEST(CadenasCompartidas, EscapesEnSuSitioDanLoMismo) {
  const uint32_t semilla = 1812;
  std::mt19937 g(semilla);
  // Mostly fragments of escapes, so that random joins give whole, broken and overlapping ones.
  // DBFF and DFFF are the last values of the first and second halves of a pair.
  const std::vector<std::string> trozos = {"_x",   "_",    "x",        "0",     "0041", "00e9", "FFFF",
                                           "D83D", "DE00", "DBFF",     "DFFF",  "0000", "10",   "G",
                                           "a",    "é",    "__x0041_", "_x004", "1_"};
  for (int i = 0; i < 5000; ++i) {
    std::string s;
    for (int k = static_cast<int>(g() % 12); k > 0; --k) s += trozos[g() % trozos.size()];
    // The start may be any byte up to and including the end, so it can also fall in the middle of
    // an escape or of a character.
    const size_t desde = s.empty() ? 0 : g() % (s.size() + 1);
    // Both functions rewrite their argument, so each gets its own copy and `s` stays intact for
    // the message.
    std::string a = s, b = s;
    descifrar_escapes(a, desde);
    descifrar_escapes_copiando(b, desde);
    ASSERT_EQ(a, b) << "seed " << semilla << ", case " << i << ": \"" << s << "\" from " << desde;
  }
}

}  // namespace
}  // namespace hk
