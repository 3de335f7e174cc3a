/*
 * Parses one XML part of a workbook as a stream and reports start tags, end tags and text to a
 * ManejadorXml. Bytes come from a source into one sliding buffer, are checked as UTF-8 by validar,
 * and are then consumed item by item. An item cut by the end of the checked bytes is left
 * untouched and scanned again from its start once more have arrived. Names, values and text reach
 * the handler as pointers into that buffer, decoded in place, so the handler must copy what it
 * wants to keep after the callback. The first syntax error, handler error or exceeded limit ends
 * the parse.
 */
#include "leer/libro/marcas_xml.h"
#include "leer/libro/inflar_adelantado.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace hk {

namespace {

// Bytes asked of the source at a time.
constexpr size_t kTrozo = InflarAdelantado::kTrozo;
// A run of text longer than this is handed over in pieces instead of being buffered whole.
constexpr size_t kTextoPorPartes = 64 << 10;
// The longest reference understood ("&#x0010FFFF;" and the like).
constexpr size_t kReferenciaMaxima = 16;
// Deeper nesting or more attributes than this is refused: no workbook part comes near.
constexpr size_t kProfundidadMaxima = 1024;
constexpr size_t kAtributosMaximos = 256;

// Classes of the bytes that matter while scanning text and attribute values.
enum : uint8_t {
  // Each class is its own bit, so a scan can OR the classes it meets into one byte and later tests
  // can skip work that the run does not need.
  kMenor = 1,
  kAmp = 2,
  kRetorno = 4,
  kMayor = 8,
  kBlancoAtributo = 16,
  kComillas = 32,
  kApostrofo = 64,
};

constexpr std::array<uint8_t, 256> hacer_clases() {
  std::array<uint8_t, 256> t{};
  t['<'] = kMenor;
  t['&'] = kAmp;
  t['\r'] = kRetorno;
  t['>'] = kMayor;
  // A plain space is left out of this class because normalising an attribute value would not
  // change it.
  t['\n'] = kBlancoAtributo;
  t['\t'] = kBlancoAtributo;
  t['"'] = kComillas;
  t['\''] = kApostrofo;
  return t;
}
constexpr std::array<uint8_t, 256> kClases = hacer_clases();

// The cast matters where char is signed: a byte such as 0xC3 would otherwise become a negative
// index.
uint8_t clase(char c) { return kClases[static_cast<unsigned char>(c)]; }

// Whether two names of n bytes are the same (most are one or a few bytes long).
bool mismos(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (a[i] != b[i]) return false;
  return true;
}

constexpr bool blanco_xml(unsigned char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

constexpr bool inicio_nombre_xml(unsigned char c) {
  // Bytes from 0x80 up count as name characters without decoding them; validar has already checked
  // that they form good sequences.
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == ':' || c >= 0x80;
}

constexpr bool parte_nombre_xml(unsigned char c) {
  return inicio_nombre_xml(c) || (c >= '0' && c <= '9') || c == '-' || c == '.';
}

// The three predicates above for every byte, looked up once per byte of a tag.
enum : uint8_t { kBlanco = 1, kInicioNombre = 2, kParteNombre = 4 };
constexpr std::array<uint8_t, 256> hacer_clases_nombre() {
  std::array<uint8_t, 256> t{};
  for (unsigned c = 0; c < 256; ++c) {
    const auto b = static_cast<unsigned char>(c);
    t[c] = static_cast<uint8_t>((blanco_xml(b) ? kBlanco : 0) | (inicio_nombre_xml(b) ? kInicioNombre : 0) |
                                (parte_nombre_xml(b) ? kParteNombre : 0));
  }
  return t;
}
constexpr std::array<uint8_t, 256> kClasesNombre = hacer_clases_nombre();

bool es_blanco(char c) { return kClasesNombre[static_cast<unsigned char>(c)] & kBlanco; }
bool inicio_nombre(unsigned char c) { return kClasesNombre[c] & kInicioNombre; }
bool parte_nombre(unsigned char c) { return kClasesNombre[c] & kParteNombre; }

bool caracter_xml(uint32_t c) {
  return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
         (c >= 0x10000 && c <= 0x10FFFF);
}

void poner_utf8(uint32_t c, char*& o) {
  // Writes one to four bytes at o and moves it past them. The range is not checked here, so cp
  // must already have passed caracter_xml.
  if (c < 0x80) {
    *o++ = static_cast<char>(c);
  } else if (c < 0x800) {
    *o++ = static_cast<char>(0xC0 | (c >> 6));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    *o++ = static_cast<char>(0xE0 | (c >> 12));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  } else {
    *o++ = static_cast<char>(0xF0 | (c >> 18));
    *o++ = static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    *o++ = static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    *o++ = static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Checks that [p, p + n) is UTF-8 made of XML characters. Answers how many bytes were checked:
// fewer than n when the last sequence is cut by the end of the data and more may come.
// Answers n + 1 at the first byte that is wrong, through `malo`.
size_t validar(const unsigned char* p, size_t n, bool final, size_t& malo) {
  size_t i = 0;
  constexpr uint64_t k20 = 0x2020202020202020ull, k80 = 0x8080808080808080ull;
  while (i < n) {
    if (n - i >= 8) {
      uint64_t w;
      std::memcpy(&w, p + i, 8);
      // Subtracting 0x20 sets the top bit of a byte below 0x20, and OR-ing w catches bytes from
      // 0x80 up. A borrow can only start at a byte below 0x20, which already fails the test. Tabs
      // and line ends also fail it and take the slow path below.
      if ((((w - k20) | w) & k80) == 0) {  // eight bytes of printable ASCII
        i += 8;
        continue;
      }
    }
    const unsigned char c = p[i];
    if (c < 0x80) {
      if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') break;
      ++i;
      continue;
    }
    size_t largo;
    uint32_t cp;
    // 0xC0 and 0xC1 are left out because they could only begin overlong forms, and leads above
    // 0xF4 would pass 0x10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
      largo = 2;
      cp = c & 0x1Fu;
    } else if (c >= 0xE0 && c <= 0xEF) {
      largo = 3;
      cp = c & 0x0Fu;
    } else if (c >= 0xF0 && c <= 0xF4) {
      largo = 4;
      cp = c & 0x07u;
    } else {
      break;
    }
    if (n - i < largo) {
      bool seguido = true;  // the bytes present may still begin a good sequence
      for (size_t k = 1; k < n - i; ++k) seguido = seguido && (p[i + k] & 0xC0) == 0x80;
      // For example, E2 82 at the end of a read may be the start of a three-byte character, so the
      // answer stops before E2 and the caller checks it again with the next bytes. At the end of
      // the data the same bytes are an error.
      if (!final && seguido) return i;
      break;
    }
    bool bien = true;
    for (size_t k = 1; k < largo; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) bien = false;
      cp = (cp << 6) | (p[i + k] & 0x3Fu);
    }
    // Refuses overlong forms: E0 80 80 has the right shape but decodes to 0, below the 0x800 that
    // three bytes require. Surrogates such as ED A0 80 (0xD800) fail in caracter_xml.
    const uint32_t minimo = largo == 2 ? 0x80 : largo == 3 ? 0x800 : 0x10000;
    if (!bien || cp < minimo || !caracter_xml(cp)) break;
    i += largo;
  }
  if (i < n) {
    malo = i;
    return n + 1;
  }
  return n;
}

// hecho means the item was consumed and ini_ moved past it; falta means more bytes are needed and
// ini_ has not moved; fallo means the cause is already stored for fallo_final. A method may answer
// falta only while it has changed nothing in the buffer, since the item will be scanned again.
enum class Paso { hecho, falta, fallo };

class Analizador {
 public:
  // The source and the handler are held by reference and the name as a view, so all three must
  // outlive the parser.
  Analizador(const FuenteBytes& fuente, ManejadorXml& m, std::string_view nombre)
      : fuente_(fuente), m_(m), nombre_(nombre) {}

  Resultado<void> correr() {
    for (;;) {
      while (ini_ < validado_) {
        const size_t antes = ini_;
        // Noted before item() moves ini_. The size limit below applies to markup only, because
        // long text is delivered in pieces.
        const bool marca = buf_[ini_] == '<';
        const Paso p = item();
        if (p == Paso::fallo) return fallo_final();
        if (marca && ini_ - antes > kItemMaximo) return item_enorme();
        // Handler callbacks return nothing, so their error and terminado fields are looked at
        // after each item. An error wins over an early finish.
        if (m_.error) return fallo("The workbook cannot be read: " + std::string(nombre_) + " " + *m_.error + ".");
        if (m_.terminado) return exito();
        if (p == Paso::falta) break;
      }
      // No more bytes can come. What is left in the buffer is an item without its end, and an
      // empty buffer is good only if a root element was seen and closed.
      if (final_ && validado_ == fin_) {
        if (ini_ < fin_) return malformado(ini_, "unclosed token");
        if (!raiz_vista_) return malformado(ini_, "no element found");
        if (!pila_.empty()) return malformado(ini_, "unclosed element");
        return exito();
      }
      HK_PROBAR(llenar());
    }
  }

 private:
  // Keeps the unread bytes, reads more after them and checks the new bytes.
  Resultado<void> llenar() {
    // Counts the bytes not yet checked as well, because a character split between two reads has to
    // be kept too.
    const size_t pendiente = fin_ - ini_;
    if (pendiente > kItemMaximo) return item_enorme();
    if (ini_ > 0) {
      std::memmove(buf_.data(), buf_.data() + ini_, pendiente);
      // Keeps the sum of all bytes dropped from the front, so that an error position can be given
      // relative to the whole part.
      desplazamiento_ += ini_;
      validado_ -= ini_;
      fin_ = pendiente;
      ini_ = 0;
    }
    // An unfinished item is scanned again from its start, so the request grows with it. When the
    // source fills its requests the item's bytes at least double each time, which keeps the total
    // scanning proportional to its size.
    const size_t pedir = std::max(kTrozo, pendiente);
    // Growing may move the storage, so positions are kept between reads as offsets and never as
    // pointers.
    if (buf_.size() < fin_ + pedir) buf_.resize(fin_ + pedir);
    auto n = fuente_(buf_.data() + fin_, pedir);
    if (!n) return n.fallo();
    if (*n == 0) final_ = true;
    fin_ += *n;
    if (desplazamiento_ == 0 && ini_ == 0 && !bom_visto_) {
      // Three bytes are needed to recognise the mark. With fewer, nothing is marked as checked,
      // and correr comes straight back for more.
      if (fin_ < 3 && !final_) return exito();
      bom_visto_ = true;
      // Skips the mark and records where the document really begins, which instruccion needs to
      // accept an XML declaration at byte 3.
      if (fin_ >= 3 && std::memcmp(buf_.data(), "\xEF\xBB\xBF", 3) == 0) ini_ = validado_ = inicio_documento_ = 3;
    }
    size_t malo = 0;
    const size_t n_validar = fin_ - validado_;
    const size_t v = validar(reinterpret_cast<const unsigned char*>(buf_.data() + validado_), n_validar, final_, malo);
    // validar answers one more than the length it was given to signal an error; malo counts from
    // validado_, not from the start of the buffer.
    if (v > n_validar) return malformado(validado_ + malo, "not UTF-8 text of XML characters");
    validado_ += v;
    return exito();
  }

  Resultado<void> item_enorme() const {
    return fallo("The workbook is damaged: " + std::string(nombre_) + " holds an XML item larger than " +
                 std::to_string(kItemMaximo >> 20) + " MiB.");
  }

  Resultado<void> fallo_final() {
    // A refused DOCTYPE comes first because declaracion stores no position or reason for it; the
    // flag alone selects the message.
    if (doctype_)
      return fallo("The workbook cannot be read: " + std::string(nombre_) +
                   " declares a DOCTYPE, which workbooks never need.");
    if (m_.error) return fallo("The workbook cannot be read: " + std::string(nombre_) + " " + *m_.error + ".");
    return fallo("The workbook is damaged: " + std::string(nombre_) + " is not well-formed XML (byte " +
                 std::to_string(desplazamiento_ + pos_malo_) + ": " + que_malo_ + ").");
  }

  Resultado<void> malformado(size_t pos, const char* que) {
    pos_malo_ = pos;
    que_malo_ = que;
    return fallo_final();
  }

  Paso mal(const char* p, const char* que) {
    pos_malo_ = static_cast<size_t>(p - buf_.data());
    que_malo_ = que;
    return Paso::fallo;
  }

  Paso falla_manejador(std::string texto) {
    // Limits of the parser use the handler's error field so that they are not reported as
    // malformed XML. An error that is already there is kept.
    if (!m_.error) m_.error = std::move(texto);
    return Paso::fallo;
  }

  // One item from ini_: a run of text, a tag, a comment, a CDATA section or an instruction.
  Paso item() {
    char* p = buf_.data() + ini_;
    char* e = buf_.data() + validado_;
    if (*p != '<') return texto(p, e);
    // The byte after "<" decides the kind of item, so a lone "<" at the end of the checked data
    // has to wait.
    if (e - p < 2) return Paso::falta;
    switch (p[1]) {
      case '/': return etiqueta_final(p, e);
      case '?': return instruccion(p, e);
      case '!': return declaracion(p, e);
      default: return etiqueta_inicial(p, e);
    }
  }

  void avanzar(const char* q) { ini_ = static_cast<size_t>(q - buf_.data()); }

  Paso texto(char* p, char* e) {
    uint8_t vistas = 0;
    char* lt = p;
    while (lt < e) {
      const uint8_t k = clase(*lt);
      if (k & kMenor) break;
      vistas |= k;
      ++lt;
    }
    const bool al_final = final_ && validado_ == fin_;
    // Outside the root only white space may appear. Even a reference such as "&#32;" is refused,
    // since its "&" is not white space.
    if (pila_.empty()) {
      for (char* k = p; k < lt; ++k)
        if (!es_blanco(*k)) return mal(k, raiz_vista_ ? "junk after document element" : "text before the root element");
      avanzar(lt);
      return Paso::hecho;
    }
    char* q = lt;
    if (q == e) {
      if (al_final) return mal(e, "unclosed element");
      // Waiting here lets a shorter run reach the handler in one call, even when it spans several
      // reads.
      if (static_cast<size_t>(e - p) < kTextoPorPartes) return Paso::falta;
      // A long run: hand over all but its end, cut where no reference or line end is split.
      q = e - 64;
      for (char* k = q - 1; k >= q - static_cast<ptrdiff_t>(kReferenciaMaxima) - 1; --k) {
        if (*k == ';') break;
        if (*k == '&') {
          q = k;
          break;
        }
      }
      for (int k = 0; k < 3 && (q[-1] == '\r' || q[-1] == ']'); ++k) --q;
    }
    if (!entregar_texto(p, q, vistas)) return Paso::fallo;
    avanzar(q);
    return Paso::hecho;
  }

  // Hands [p, q) of character data to the handler, its references resolved and line ends made
  // plain "\n". `vistas` holds the classes of the bytes met in it (or more).
  bool entregar_texto(char* p, char* q, uint8_t vistas) {
    const size_t n = static_cast<size_t>(q - p);
    if (vistas & kMayor) {
      for (const char* g = p; (g = static_cast<const char*>(std::memchr(g, '>', static_cast<size_t>(q - g)))); ++g) {
        // The distance test comes first so that nothing before the start of the run is read.
        if (g - p >= 2 && g[-1] == ']' && g[-2] == ']') {
          mal(g, "\"]]>\" in text");
          return false;
        }
      }
    }
    // Most work is avoided here: with no "&" or "\r" in the run, the buffer bytes are passed as
    // they are.
    if (!(vistas & (kAmp | kRetorno))) {
      m_.texto(std::string_view(p, n));
      return true;
    }
    // Decoding never lengthens the text, so it is done in place.
    char* fin = resolver(p, q, false);
    if (!fin) return false;
    m_.texto(std::string_view(p, static_cast<size_t>(fin - p)));
    return true;
  }

  // Resolves the references of [p, q) in place (and, in attribute values, turns white space
  // into spaces); answers the new end, or null on a bad reference.
  char* resolver(char* p, char* q, bool atributo) {
    // o writes at or behind the reading position k. For "a&lt;b", "a" is copied, the four bytes of
    // "&lt;" become "<", and "b" lands right after it, so six bytes end as three.
    char* o = p;
    for (char* k = p; k < q;) {
      const char c = *k;
      if (c == '\r') {
        *o++ = atributo ? ' ' : '\n';
        // "\r\n" is taken as a pair, giving one line end in text or one space in an attribute
        // value.
        k += (k + 1 < q && k[1] == '\n') ? 2 : 1;
        continue;
      }
      if (c != '&') {
        *o++ = (atributo && (c == '\n' || c == '\t')) ? ' ' : c;
        ++k;
        continue;
      }
      // The window includes both "&" and ";", so a stray "&" costs a search of at most 16 bytes.
      const size_t resto = std::min(static_cast<size_t>(q - k), kReferenciaMaxima);
      auto* pc = static_cast<char*>(std::memchr(k, ';', resto));
      if (!pc) {
        mal(k, "unterminated or overlong reference");
        return nullptr;
      }
      std::string_view ref(k + 1, static_cast<size_t>(pc - k - 1));
      if (ref == "amp")
        *o++ = '&';
      else if (ref == "lt")
        *o++ = '<';
      else if (ref == "gt")
        *o++ = '>';
      else if (ref == "quot")
        *o++ = '"';
      else if (ref == "apos")
        *o++ = '\'';
      else if (ref.size() >= 2 && ref[0] == '#') {
        // Only a lower-case x marks hexadecimal. In "&#X41;" the X is read as a decimal digit and
        // refused.
        const bool hex = ref[1] == 'x';
        std::string_view cifras = ref.substr(hex ? 2 : 1);
        uint32_t cp = 0;
        bool bien = !cifras.empty();
        for (char d : cifras) {
          uint32_t v;
          if (d >= '0' && d <= '9')
            v = static_cast<uint32_t>(d - '0');
          else if (hex && d >= 'a' && d <= 'f')
            v = static_cast<uint32_t>(d - 'a' + 10);
          else if (hex && d >= 'A' && d <= 'F')
            v = static_cast<uint32_t>(d - 'A' + 10);
          else {
            bien = false;
            break;
          }
          // For "&#x41;" cp goes from 4 to 4 * 16 + 1 = 65, the letter A.
          cp = cp * (hex ? 16u : 10u) + v;
          // Tested after each digit, so the next multiplication starts from at most 0x10FFFF and
          // cannot overflow 32 bits.
          if (cp > 0x10FFFF) {
            bien = false;
            break;
          }
        }
        if (!bien || !caracter_xml(cp)) {
          mal(k, "reference to an invalid character");
          return nullptr;
        }
        poner_utf8(cp, o);
      } else {
        // A DOCTYPE is refused, so no entities can be declared and the five names above are the
        // only ones that resolve.
        mal(k, "undefined entity");
        return nullptr;
      }
      k = pc + 1;
    }
    return o;
  }

  // A name from p; answers its end (p when there is none), or null when the data ends first.
  static char* nombre(char* p, char* e) {
    if (p == e) return nullptr;
    if (!inicio_nombre(static_cast<unsigned char>(*p))) return p;
    ++p;
    while (p < e && parte_nombre(static_cast<unsigned char>(*p))) ++p;
    // A name that touches the end of the data may continue in the next read, so it is not accepted
    // yet.
    return p == e ? nullptr : p;
  }

  // The name that begins at n0 in the item that begins at p; on Paso::hecho, q is its end.
  Paso nombre_de_item(char* p, char* n0, char* e, char*& q) {
    q = nombre(n0, e);
    if (!q) return Paso::falta;
    if (q == n0) return mal(p, "not well-formed (invalid token)");
    return Paso::hecho;
  }

  static char* saltar_blancos(char* p, char* e) {
    while (p < e && es_blanco(*p)) ++p;
    return p;
  }

  // Pointers into buf_, good only while one start tag is being handled. a_resolver tells that the
  // value holds a reference, a line end or a tab to rewrite.
  struct Atributo {
    char *nombre, *fin_nombre, *valor, *fin_valor;
    bool a_resolver;
  };

  // Works in two phases: the whole tag is scanned without writing, so it can still answer falta,
  // and only then are values decoded and terminators written. Writing earlier would spoil the
  // bytes for a second scan.
  Paso etiqueta_inicial(char* p, char* e) {
    char* n0 = p + 1;
    char* q = nullptr;
    if (const Paso r = nombre_de_item(p, n0, e, q); r != Paso::hecho) return r;
    const std::string_view etiqueta(n0, static_cast<size_t>(q - n0));
    atributos_.clear();
    bool vacio = false;
    for (;;) {
      char* antes = q;
      q = saltar_blancos(q, e);
      if (q == e) return Paso::falta;
      if (*q == '>') {
        ++q;
        break;
      }
      if (*q == '/') {
        if (q + 1 == e) return Paso::falta;
        if (q[1] != '>') return mal(q, "not well-formed (invalid token)");
        q += 2;
        vacio = true;
        break;
      }
      // q has not moved when no white space was skipped, which catches a="1"b="2".
      if (q == antes) return mal(q, "no white space before an attribute");
      Atributo a;
      a.nombre = q;
      q = nombre(q, e);
      if (!q) return Paso::falta;
      if (q == a.nombre) return mal(q, "not well-formed (invalid token)");
      a.fin_nombre = q;
      q = saltar_blancos(q, e);
      if (q == e) return Paso::falta;
      if (*q != '=') return mal(q, "an attribute without a value");
      q = saltar_blancos(q + 1, e);
      if (q == e) return Paso::falta;
      const char comilla = *q;
      if (comilla != '"' && comilla != '\'') return mal(q, "an attribute value without quotes");
      a.valor = q + 1;
      // Only the quote that opened the value closes it; the other kind is ordinary text, as in
      // "it's".
      const uint8_t cierre = comilla == '"' ? kComillas : kApostrofo;
      uint8_t vistas = 0;
      char* v = a.valor;
      for (; v < e; ++v) {
        const uint8_t k = clase(*v);
        if (k & cierre) break;
        vistas |= k;
      }
      if (v == e) return Paso::falta;
      a.fin_valor = v;
      if (vistas & kMenor) return mal(a.valor, "\"<\" in an attribute value");
      a.a_resolver = (vistas & (kAmp | kRetorno | kBlancoAtributo)) != 0;
      // Tested before adding, so 256 attributes pass and the next one is refused. The limit also
      // bounds the pairwise duplicate check below to 32640 comparisons.
      if (atributos_.size() >= kAtributosMaximos)
        return falla_manejador("holds an element with more than " + std::to_string(kAtributosMaximos) + " attributes");
      atributos_.push_back(a);
      q = a.fin_valor + 1;
    }
    // The tag is whole: check it, then end its names and values in place for the handler.
    if (pila_.empty() && raiz_vista_) return mal(p, "junk after document element");
    for (size_t i = 0; i < atributos_.size(); ++i) {
      std::string_view ni(atributos_[i].nombre, static_cast<size_t>(atributos_[i].fin_nombre - atributos_[i].nombre));
      for (size_t j = 0; j < i; ++j)
        if (ni == std::string_view(atributos_[j].nombre,
                                   static_cast<size_t>(atributos_[j].fin_nombre - atributos_[j].nombre)))
          return mal(atributos_[i].nombre, "duplicate attribute");
    }
    punteros_.clear();
    for (auto& a : atributos_) {
      // The terminators fall on bytes already used: the name's on the "=" or white space after it,
      // the value's on its closing quote, or earlier if decoding shortened it.
      char* fin_valor = a.fin_valor;
      if (a.a_resolver) {
        fin_valor = resolver(a.valor, a.fin_valor, true);
        if (!fin_valor) return Paso::fallo;
      }
      *a.fin_nombre = '\0';
      *fin_valor = '\0';
      punteros_.push_back(a.nombre);
      punteros_.push_back(a.valor);
    }
    // The handler receives names and values in turn and a null at the end: r="A1" s="3" arrives as
    // r, A1, s, 3, null.
    punteros_.push_back(nullptr);
    raiz_vista_ = true;
    // An element closed in its own tag is not pushed, so it does not count towards the depth
    // limit.
    if (!vacio) {
      if (largos_.size() >= kProfundidadMaxima)
        return falla_manejador("nests its elements more than " + std::to_string(kProfundidadMaxima) + " deep");
      // The name is copied because the buffer will have moved on by the time the end tag arrives.
      // With row and c open, pila_ holds "rowc" and largos_ holds 3 and 1.
      pila_.append(etiqueta);
      largos_.push_back(etiqueta.size());
    }
    avanzar(q);
    m_.abrir(etiqueta, punteros_.data());
    // The handler gets a matching close for "<c/>" too, unless opening it already raised an error
    // or finished the reading.
    if (vacio && !m_.error && !m_.terminado) m_.cerrar(etiqueta);
    return Paso::hecho;
  }

  Paso etiqueta_final(char* p, char* e) {
    char* n0 = p + 2;
    char* q = nullptr;
    if (const Paso r = nombre_de_item(p, n0, e, q); r != Paso::hecho) return r;
    const std::string_view etiqueta(n0, static_cast<size_t>(q - n0));
    q = saltar_blancos(q, e);
    if (q == e) return Paso::falta;
    if (*q != '>') return mal(q, "not well-formed (invalid token)");
    // Lengths are compared first, which guarantees that pila_ holds at least that many bytes
    // before its tail is compared with the name.
    if (largos_.empty() || largos_.back() != etiqueta.size() ||
        !mismos(pila_.data() + pila_.size() - etiqueta.size(), n0, etiqueta.size()))
      return mal(p, "mismatched tag");
    pila_.resize(pila_.size() - largos_.back());
    largos_.pop_back();
    avanzar(q + 1);
    m_.cerrar(etiqueta);
    return Paso::hecho;
  }

  // Finds `cierre` from p; null when the data ends first.
  static char* buscar(char* p, char* e, std::string_view cierre) {
    std::string_view resto(p, static_cast<size_t>(e - p));
    auto i = resto.find(cierre);
    return i == std::string_view::npos ? nullptr : p + i;
  }

  Paso instruccion(char* p, char* e) {
    char* n0 = p + 2;
    char* q = nullptr;
    if (const Paso r = nombre_de_item(p, n0, e, q); r != Paso::hecho) return r;
    std::string_view destino(n0, static_cast<size_t>(q - n0));
    // The search starts right after the name, so "<?a?>" closes at once. The content is skipped
    // without telling the handler, including any encoding given in an XML declaration.
    char* cierre = buscar(q, e, "?>");
    if (!cierre) return Paso::falta;
    if (cierre != q && !es_blanco(*q)) return mal(q, "not well-formed (invalid token)");
    // Setting bit 0x20 lowers ASCII letters, so "XML" and "Xml" are recognised as well, and then
    // refused because only the exact "xml" is allowed.
    const bool es_xml =
        destino.size() == 3 && (destino[0] | 0x20) == 'x' && (destino[1] | 0x20) == 'm' && (destino[2] | 0x20) == 'l';
    if (es_xml && (desplazamiento_ + static_cast<size_t>(p - buf_.data()) != inicio_documento_ || destino != "xml"))
      return mal(p, "XML or text declaration not at start of entity");
    avanzar(cierre + 2);
    return Paso::hecho;
  }

  Paso declaracion(char* p, char* e) {
    const std::string_view resto(p, static_cast<size_t>(e - p));
    // Compares only as many bytes as both strings have, so "<!-" counts as a possible comment. The
    // size tests that follow then ask for more data instead of reporting an error.
    auto empieza = [&](std::string_view s) { return resto.substr(0, s.size()) == s.substr(0, resto.size()); };
    if (empieza("<!--")) {
      if (resto.size() < 4) return Paso::falta;
      // Starting after the opening four bytes stops "<!-->" from closing itself with its own
      // dashes.
      char* guiones = buscar(p + 4, e, "--");
      // The byte after the two dashes decides between the end of the comment and an error, so it
      // must have arrived.
      if (!guiones || guiones + 2 == e) return Paso::falta;
      if (guiones[2] != '>') return mal(guiones, "\"--\" inside a comment");
      avanzar(guiones + 3);
      return Paso::hecho;
    }
    if (empieza("<![CDATA[")) {
      if (resto.size() < 9) return Paso::falta;
      if (pila_.empty()) return mal(p, "CDATA outside the root element");
      char* cierre = buscar(p + 9, e, "]]>");
      if (!cierre) return Paso::falta;
      char* fin = p + 9;
      // References are not resolved in CDATA; only line ends are made plain, and the copy is
      // skipped when there is no "\r".
      if (std::memchr(p + 9, '\r', static_cast<size_t>(cierre - (p + 9)))) {
        char* o = p + 9;
        for (char* k = p + 9; k < cierre; ++k) {
          if (*k == '\r') {
            *o++ = '\n';
            if (k + 1 < cierre && k[1] == '\n') ++k;
          } else {
            *o++ = *k;
          }
        }
        fin = o;
      } else {
        fin = cierre;
      }
      avanzar(cierre + 3);
      // An empty section still produces a call, with text of length zero.
      m_.texto(std::string_view(p + 9, static_cast<size_t>(fin - (p + 9))));
      return Paso::hecho;
    }
    if (empieza("<!DOCTYPE")) {
      if (resto.size() < 9) return Paso::falta;
      doctype_ = true;
      return Paso::fallo;
    }
    return mal(p, "not well-formed (invalid token)");
  }

  const FuenteBytes& fuente_;
  ManejadorXml& m_;
  std::string_view nombre_;

  std::vector<char> buf_;
  // ini_ <= validado_ <= fin_ holds throughout: items are read from [ini_, validado_), and
  // [validado_, fin_) waits for the rest of a cut character or for the first check.
  size_t ini_ = 0, validado_ = 0, fin_ = 0;
  uint64_t desplazamiento_ = 0;  // bytes of the part before buf_[0]
  size_t inicio_documento_ = 0;  // after a byte order mark
  // bom_visto_ says that the check for a mark was made, not that one was found.
  bool final_ = false, bom_visto_ = false;

  bool raiz_vista_ = false, doctype_ = false;
  std::string pila_;  // the names of the open elements, one after another
  // One length for each open element; together they add up to the size of pila_, and the last one
  // says how much to remove on closing.
  std::vector<size_t> largos_;
  // This list and the next are members so that their storage is reused from tag to tag.
  std::vector<Atributo> atributos_;
  std::vector<const char*> punteros_;

  // An offset into buf_, valid for the message only with the current desplazamiento_ added.
  size_t pos_malo_ = 0;
  const char* que_malo_ = "";
};

}  // namespace

Resultado<void> analizar_marcas(const FuenteBytes& fuente, ManejadorXml& manejador, std::string_view nombre) {
  Analizador a(fuente, manejador, nombre);
  return a.correr();
}

Resultado<void> leer_marcas(const ArchivoZip& zip, uint64_t entrada, ManejadorXml& manejador, uint64_t limite) {
  auto flujo = zip.abrir_entrada(entrada, limite);
  if (!flujo) return flujo.fallo();
  // Declared after flujo, which it reads from, so it is destroyed before it.
  InflarAdelantado adelanto(*flujo);
  // The source built from this lambda lives until the call returns, which is as long as the parser
  // holds its reference to it.
  return analizar_marcas([&](char* destino, size_t n) { return adelanto.leer(destino, n); }, manejador,
                         flujo->nombre());
}

}  // namespace hk
