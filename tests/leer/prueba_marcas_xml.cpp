// The strict XML reader of sheet parts: what it hands to a handler, and what it refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>

#include "leer/libro/marcas_xml.h"

namespace hk {
namespace {

// Writes every event as text: <name a=v>, </name>, and text pieces joined.
class Registro : public ManejadorXml {
 public:
  // The log of events so far. Text still held in texto_ is missing from it until cerrar_texto()
  // runs.
  std::string eventos;
  // Pending text is flushed first, so the log keeps document order: text, then the tag that ended
  // it.
  void inicio(std::string_view nombre, const char** a) override {
    cerrar_texto();
    eventos += "<" + std::string(nombre);
    // The attributes arrive as one array of alternating names and values, ended by a null name,
    // hence the step of two.
    for (size_t i = 0; a[i]; i += 2) eventos += " " + std::string(a[i]) + "=" + a[i + 1];
    eventos += ">";
  }
  void fin(std::string_view nombre) override {
    cerrar_texto();
    eventos += "</" + std::string(nombre) + ">";
  }
  // Only collects: the reader may deliver one run of text in several pieces, and where it cuts
  // them must not show in the log.
  void texto(std::string_view t) override { texto_ += t; }
  // Writes the collected pieces as a single [..] group, and nothing for an empty run, so an empty
  // comment or two adjoining pieces leave no trace.
  void cerrar_texto() {
    if (!texto_.empty()) eventos += "[" + texto_ + "]";
    texto_.clear();
  }

 private:
  std::string texto_;
};

// Reads `xml` handed over `trozo` bytes at a time.
Resultado<std::string> leer(const std::string& xml, size_t trozo) {
  // The read position lives outside the lambda and is captured by reference, so each call goes on
  // where the last one stopped.
  size_t pos = 0;
  FuenteBytes fuente = [&](char* destino, size_t n) -> Resultado<size_t> {
    // The smallest of the room offered, the chunk size under test and what is left. Once the text
    // is used up this is 0, which tells the reader that the input has ended.
    size_t k = std::min({n, trozo, xml.size() - pos});
    std::memcpy(destino, xml.data() + pos, k);
    pos += k;
    return k;
  };
  Registro r;
  auto hecho = analizar_marcas(fuente, r, "hoja.xml");
  if (!hecho) return hecho.fallo();
  // Text delivered after the last tag has no later event to flush it. With this call it would
  // appear in the result and fail the comparison instead of vanishing.
  r.cerrar_texto();
  return r.eventos;
}

// The pairs fix these rules: an empty element gives both a start and an end; a byte order mark,
// declaration, comment or processing instruction gives nothing; an element loses its prefix while
// xmlns:x keeps its full name. A literal CR or CRLF in text becomes one LF, but &#13; stays a CR.
// In an attribute a literal tab or line end becomes one space, but &#10; stays a newline.
TEST(MarcasXml, LoQueEntrega) {
  struct Caso {
    std::string xml, eventos;
  } casos[] = {
      {"<a/>", "<a></a>"},
      {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n<x:a xmlns:x=\"u\"><x:b r='1' s = "
       "\"2\"/></x:a>\n",
       "<a xmlns:x=u><b r=1 s=2></b></a>"},
      {"<a>1 &amp; 2 &lt;&gt;&quot;&apos; &#65;&#x42;&#xe9;&#x1F600;</a>",
       "<a>[1 & 2 <>\"' AB\xC3\xA9\xF0\x9F\x98\x80]</a>"},
      {"<a>l\xC3\xADnea\r\nnueva\rotra&#13;</a>", "<a>[l\xC3\xADnea\nnueva\notra\r]</a>"},
      {"<a b=\"x&#10;y\tz\r\nw&amp;\"/>", "<a b=x\ny z w&></a>"},
      {"<!-- antes --><?pi datos?><a><![CDATA[<v>&amp;\r\n</v>]]><!----></a><!-- despues -->",
       "<a>[<v>&amp;\n</v>]</a>"},
      {"<a b='1>2'>x>y]]z</a>", "<a b=1>2>[x>y]]z]</a>"},
      {"<a >\n  <b>1</b >\n</a>", "<a>[\n  ]<b>[1]</b>[\n]</a>"},
  };
  for (const auto& c : casos) {
    // A chunk of 1 puts a boundary inside every tag, reference and multi-byte character, and 1 <<
    // 20 hands over the whole text at once. The events must be the same for all sizes.
    for (size_t trozo : {size_t{1}, size_t{3}, size_t{1} << 20}) {
      auto r = leer(c.xml, trozo);
      ASSERT_TRUE(r.ok()) << c.xml << ": " << r.error();
      EXPECT_EQ(*r, c.eventos) << c.xml << " (" << trozo << ")";
    }
  }
}

// Each case names only a fragment of the expected message. Among the edges, 1114112 is 0x110000,
// one past the last code point; C0 80 is an overlong NUL; ED A0 80 encodes a surrogate; EF BF BF
// is U+FFFF; and E2 82 is a three-byte character cut short.
TEST(MarcasXml, RechazaLoQueNoEntiende) {
  struct Caso {
    std::string xml, contiene;
  } casos[] = {
      {"<!DOCTYPE a [<!ENTITY b \"c\">]><a>&b;</a>", "hoja.xml declares a DOCTYPE"},
      {"<a>&b;</a>", "undefined entity"},
      {"<a>&amp</a>", "unterminated or overlong reference"},
      {"<a>&#0;</a>", "invalid character"},
      {"<a>&#xD800;</a>", "invalid character"},
      {"<a>&#1114112;</a>", "invalid character"},
      {"<a>&#x;</a>", "invalid character"},
      {"<a></b>", "mismatched tag"},
      {"<a><b></a></b>", "mismatched tag"},
      {"<a b='1' b='2'/>", "duplicate attribute"},
      {"<a b=1/>", "without quotes"},
      {"<a b/>", "without a value"},
      {"<a b='<'/>", "in an attribute value"},
      {"<a b='1'c='2'/>", "no white space"},
      {"<a>x ]]> y</a>", "\"]]>\" in text"},
      {"<a/><b/>", "junk after document element"},
      {"<a/>x", "junk after document element"},
      {"x<a/>", "text before the root element"},
      {"<a>", "unclosed"},
      {"<a><b", "unclosed token"},
      {"", "no element found"},
      {"<!-- a -- b --><a/>", "inside a comment"},
      {" <?xml version=\"1.0\"?><a/>", "declaration not at start"},
      {"<a><?xml version=\"1.0\"?></a>", "declaration not at start"},
      {"<![CDATA[x]]><a/>", "CDATA outside"},
      {"<!ELEMENT a ANY><a/>", "invalid token"},
      {"<a>\xC3\x28</a>", "not UTF-8"},
      {"<a>\xC0\x80</a>", "not UTF-8"},
      {"<a>\xED\xA0\x80</a>", "not UTF-8"},
      {"<a>\xEF\xBF\xBF</a>", "not UTF-8"},
      {"<a>\x01</a>", "not UTF-8"},
      {"<a>\xE2\x82</a>", "not UTF-8"},
      {"<1a/>", "invalid token"},
      {"< a/>", "invalid token"},
      {"<a/ >", "invalid token"},
      {[] {
         std::string x;
         // No element is closed, so the depth limit has to stop the read before the end of the
         // input can be reported as an unclosed element.
         for (int i = 0; i < 1100; ++i) x += "<a>";
         return x;
       }(),
       "nests its elements more than 1024 deep"},
      {[] {
         std::string x = "<a";
         // The names b0 to b299 are all different, so the duplicate check cannot answer before the
         // limit on their number does.
         for (int i = 0; i < 300; ++i) x += " b" + std::to_string(i) + "='1'";
         return x + "/>";
       }(),
       "more than 256 attributes"},
  };
  for (const auto& c : casos) {
    for (size_t trozo : {size_t{1}, size_t{1} << 20}) {
      auto r = leer(c.xml, trozo);
      ASSERT_FALSE(r.ok()) << c.xml;
      EXPECT_NE(r.error().find(c.contiene), std::string::npos) << c.xml << ": " << r.error();
    }
  }
}

TEST(MarcasXml, TextoLargoEnTrozos) {
  // Runs of text longer than what is buffered come in pieces; no reference, line end or
  // character is lost where a piece ends.
  std::string dentro, esperado;
  // Each round adds 13 bytes of input and 8 of expected text, about 520,000 bytes read in all. The
  // "]]" is followed by "a" or by the closing tag, so it never forms the forbidden "]]>".
  for (int i = 0; i < 40000; ++i) {
    dentro += "ab&amp;\r\n\xC3\xB1]]";
    esperado += "ab&\n\xC3\xB1]]";
  }
  // 4093 is 11 more than a multiple of 13, so the ends of full chunks drift through the pattern
  // and fall in turn inside the reference, the CRLF, the two-byte character and the brackets.
  for (size_t trozo : {size_t{4093}, size_t{1} << 20}) {
    auto r = leer("<a>" + dentro + "</a>", trozo);
    ASSERT_TRUE(r.ok()) << r.error();
    EXPECT_EQ(*r, "<a>[" + esperado + "]</a>");
  }
  // The text now ends in "]]]]>", which must still be refused after a long run has already been
  // delivered in pieces.
  auto r = leer("<a>" + dentro + "]]></a>", 4093);
  ASSERT_FALSE(r.ok());
  EXPECT_NE(r.error().find("\"]]>\" in text"), std::string::npos) << r.error();
}

TEST(MarcasXml, ManejadorDetiene) {
  class Detiene : public ManejadorXml {
   public:
    int vistos = 0;
    void inicio(std::string_view, const char**) override {
      // A handler stops the reader by setting the inherited error text. Here <a> is the first
      // element and <b> the second, so <c> must never arrive.
      if (++vistos == 2) error = "holds a second element";
    }
    void fin(std::string_view) override {}
  } m;
  std::string xml = "<a><b/><c/></a>";
  size_t pos = 0;
  auto r = analizar_marcas(
      [&](char* d, size_t n) -> Resultado<size_t> {
        size_t k = std::min(n, xml.size() - pos);
        std::memcpy(d, xml.data() + pos, k);
        pos += k;
        return k;
      },
      m, "hoja.xml");
  ASSERT_FALSE(r.ok());
  // The reader builds the full sentence around the handler's words: the prefix, the part name and
  // the final period are not the handler's to write.
  EXPECT_EQ(r.error(), "The workbook cannot be read: hoja.xml holds a second element.");
  // Still 2: a third call would mean that the reader went on after the error was set.
  EXPECT_EQ(m.vistos, 2);
}

// Damages a valid sheet at random and asks only that each read returns, and that a refusal carries
// a message. Whether a given text is accepted is left open, since some changes keep it well
// formed.
TEST(MarcasXml, BytesAlAzarNuncaRompen) {
  const std::string base =
      "<?xml version=\"1.0\"?><worksheet xmlns=\"u\"><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
      "<c r=\"B1\" t=\"inlineStr\"><is><t>x &amp; &#233;</t></is></c><!-- c --><c r=\"C1\"><v><![CDATA[1]]></v></c>"
      "</row></sheetData></worksheet>";
  // A fixed seed gives the same sequence of texts on every run, so a failure can be repeated.
  std::mt19937 azar(2024);
  const std::string simbolos = "<>/&;#x'\"=![]-?: \r\nab\xC3\xA9";
  for (int i = 0; i < 5000; ++i) {
    std::string x = base;
    const int cambios = 1 + static_cast<int>(azar() % 4);
    for (int k = 0; k < cambios; ++k) {
      // At most four changes of at most 8 erased bytes each are made to a base of over 200, so the
      // size is never zero here.
      size_t p = azar() % x.size();
      switch (azar() % 3) {
        // Replacements come from characters that mean something in markup, plus the two bytes of
        // an é that can land apart. Insertions further down use any byte value, NUL included.
        case 0: x[p] = simbolos[azar() % simbolos.size()]; break;
        case 1: x.erase(p, 1 + azar() % 8); break;
        default: x.insert(p, 1, static_cast<char>(azar() % 256)); break;
      }
    }
    auto r = leer(x, 1 + azar() % 64);
    if (!r.ok()) {
      EXPECT_FALSE(r.error().empty());
    }
  }
}

}  // namespace
}  // namespace hk
