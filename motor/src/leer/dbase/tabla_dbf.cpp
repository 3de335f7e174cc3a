/*
 * Opens a dBASE table, checks its layout once, then streams it record by record as text cells.
 * Opening reads the fixed header, the field descriptors and the code page, settles each field's
 * offset, confirms that the file holds every counted record, and opens a memo file if a field
 * needs one. Reading fills one reused record buffer, skips deleted records and converts each field
 * by its type into a text buffer of its own. The conversions rely on the lengths and offsets
 * checked at opening.
 */
#include "leer/dbase/tabla_dbf.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/unicode.h"
#include "leer/dbase/valores_dbf.h"

namespace hk::dbf {

namespace {

constexpr size_t kBuferArchivo = 1 << 20;

Fallo error_tipo(const std::string& descripcion) { return fallo("Error { kind: " + descripcion + " }"); }

std::string nombre_tipo(char t) {
  switch (t) {
    case 'C': return "Character";
    case 'N': return "Numeric";
    case 'F': return "Float";
    case 'D': return "Date";
    case 'L': return "Logical";
    case 'M': return "Memo";
    case 'I': return "Integer";
    case 'Y': return "Currency";
    case 'T': return "DateTime";
    case 'B': return "Double";
    default: return std::string(1, t);
  }
}

// The memo file each table version calls for.
TipoMemo tipo_memo(uint8_t version) {
  // Any version not listed falls to dBASE III, even one without memos, because the kind is asked
  // for only after a memo field has been found.
  switch (version) {
    case 0x30:
    case 0x31:
    case 0x32:
    case 0xF5: return TipoMemo::FoxPro;
    case 0x8B:
    case 0xCB: return TipoMemo::DbaseIV;
    default: return TipoMemo::DbaseIII;
  }
}

// A table opens only if its first byte is listed here, so a version added to tipo_memo must be
// added here too, or abrir refuses the file before the memo kind matters.
bool version_conocida(uint8_t v) {
  switch (v) {
    case 0x02:
    case 0x03:
    case 0x30:
    case 0x31:
    case 0x32:
    case 0x43:
    case 0x63:
    case 0x83:
    case 0x8B:
    case 0xCB:
    case 0xF5:
    case 0xFB: return true;
    default: return false;
  }
}

// The fixed length each type must have (0: any length from 1).
uint32_t largo_fijo(char t) {
  switch (t) {
    case 'D':
    case 'T':
    case 'Y':
    case 'B': return 8;
    case 'I': return 4;
    case 'L': return 1;
    default: return 0;
  }
}

// A type byte for a message: the character when it is printable ASCII, and its number.
std::string nombre_byte(char b) {
  const std::string numero = hex_byte(static_cast<unsigned char>(b));
  return b > ' ' && b < 0x7F ? "'" + std::string(1, b) + "' (" + numero + ")" : numero;
}

// ASCII letters only, whatever the locale: other bytes pass unchanged, so accented letters in file
// names match only when their bytes are the same.
char a_mayuscula(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool iguales_sin_mayusculas(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (a_mayuscula(a[i]) != a_mayuscula(b[i])) return false;
  return true;
}

// The memo file beside the table: the extension replaced, in lower case, in upper case, or
// spelled in any case in the same folder.
std::string ruta_memo(const std::string& ruta, const char* extension) {
  namespace fs = std::filesystem;
  fs::path p(ruta);
  fs::path minus = p;
  minus.replace_extension(std::string(".") + extension);
  std::error_code ec;
  // With an error code passed in, a failed lookup counts as "not there" instead of throwing, and
  // the search moves on to the next spelling.
  if (fs::exists(minus, ec)) return minus.string();
  std::string mayus_ext = ".";
  for (const char* c = extension; *c; ++c) mayus_ext += a_mayuscula(*c);
  fs::path mayus = p;
  mayus.replace_extension(mayus_ext);
  if (fs::exists(mayus, ec)) return mayus.string();
  // A bare file name has an empty parent path, which cannot be listed, so the current folder
  // stands in for it.
  const fs::path carpeta = minus.has_parent_path() ? minus.parent_path() : fs::path(".");
  const std::string buscado = minus.filename().string();
  // The scan ends quietly on the first listing error. If several spellings match, the first one
  // the folder yields is taken.
  for (fs::directory_iterator it(carpeta, ec), fin; !ec && it != fin; it.increment(ec))
    if (iguales_sin_mayusculas(it->path().filename().string(), buscado)) return it->path().string();
  // With no match the lower-case path is still returned, so that the failed opening in abrir can
  // name the file that was expected.
  return minus.string();
}

std::string_view hasta_nul(std::string_view s) {
  const size_t n = s.find('\0');
  return n == std::string_view::npos ? s : s.substr(0, n);
}

}  // namespace

// Each length taken from the header is checked before it sizes a buffer, divides or becomes an
// offset, so the order of the steps matters. The first failure returns at once, and a caller gets
// a table only after all checks have passed.
Resultado<TablaDbf> TablaDbf::abrir(const std::string& ruta) {
  TablaDbf t;
  auto archivo = abrir_lectura_c(ruta);
  if (!archivo) return error_tipo(archivo.error());
  t.archivo_ = std::move(*archivo);
  std::FILE* f = t.archivo_.get();
  // The buffer must be given before the first read of the stream.
  t.bufer_archivo_ = std::make_unique<char[]>(kBuferArchivo);
  std::setvbuf(f, t.bufer_archivo_.get(), _IOFBF, kBuferArchivo);
  struct stat st {};
  if (::fstat(fileno(f), &st) != 0) return error_tipo(error_so(errno));
  // The checks below compare header lengths with the file size, which has no such meaning for a
  // pipe or a device.
  if (!S_ISREG(st.st_mode)) return error_tipo("the path is not a regular file");
  const auto tamano = static_cast<uint64_t>(st.st_size);

  char base[32];
  if (tamano < 32 || std::fread(base, 1, 32, f) != 32) return error_tipo("the file is too short to be a dBASE table");
  const auto version = static_cast<uint8_t>(base[0]);
  // Neither byte is in version_conocida, so this test must come first for the message to be the
  // specific one.
  if (version == 0x04 || version == 0x8C) return error_tipo("dBASE level 7 tables are not supported");
  if (!version_conocida(version))
    return error_tipo("the file is not a dBASE table (version byte " + hex_byte(version) + ")");
  // Bytes 4 to 7 count the records, deleted ones included; 8 and 9 give the header length, 10 and
  // 11 the record length. All are low byte first: 2C 01 is 44 + 256 = 300.
  t.registros_ = leer_u32(base + 4);
  const uint32_t largo_cabecera = leer_u16(base + 8);
  t.largo_registro_ = leer_u16(base + 10);
  if (largo_cabecera > tamano)
    return error_tipo("the header length (" + std::to_string(largo_cabecera) + ") runs past the end of the file (" +
                      std::to_string(tamano) + " bytes)");
  // The least header is 65 bytes: the fixed 32, one descriptor of 32 and the end mark. This also
  // keeps the subtraction of 32 below from wrapping.
  if (largo_cabecera < 32 + 32 + 1) return error_tipo("the header is too short to describe any field");
  // A record holds the deletion flag and at least one byte of data. The test also rules out a
  // division by zero when the complete records are counted.
  if (t.largo_registro_ < 2)
    return error_tipo("the record length (" + std::to_string(t.largo_registro_) + ") is too short");

  // The code page is needed before the descriptors are read, since field names are decoded with it
  // as well as the text values.
  auto pagina = Decodificador::para_controlador(static_cast<uint8_t>(base[29]));
  if (!pagina) return error_tipo(pagina.error());
  t.pagina_.emplace(std::move(*pagina));

  // The first 32 bytes are already consumed, so position 0 here is byte 32 of the file, where the
  // first descriptor starts.
  std::string cabecera(largo_cabecera - 32, '\0');
  if (std::fread(cabecera.data(), 1, cabecera.size(), f) != cabecera.size())
    return error_tipo("the file ends inside its header");

  // Field descriptors, 32 bytes each, up to the 0x0D that ends them.
  std::vector<uint32_t> extra;  // high byte of long character fields' lengths
  // A header without the end mark is accepted if its descriptors end exactly at the header's end;
  // a partial one is refused.
  for (size_t pos = 0; pos < cabecera.size() && cabecera[pos] != '\x0D'; pos += 32) {
    if (pos + 32 > cabecera.size()) return error_tipo("a field descriptor runs past the end of the header");
    const char* d = cabecera.data() + pos;
    CampoDbf c;
    t.pagina_->decodificar(hasta_nul(std::string_view(d, 11)), c.nombre);
    c.tipo = a_mayuscula(d[11]);
    c.longitud = static_cast<unsigned char>(d[16]);
    // Whether this byte belongs to the length can be told only when all fields are known, so it is
    // set aside. Other types get 0, which keeps `extra` in step with campos_.
    extra.push_back(c.tipo == 'C' ? static_cast<uint32_t>(static_cast<unsigned char>(d[17])) << 8 : 0);
    const size_t numero = t.campos_.size() + 1;
    const std::string quien = "field #" + std::to_string(numero) + " ('" + c.nombre + "')";
    if (std::string_view("BCDFILMNTY").find(c.tipo) == std::string_view::npos)
      return error_tipo("the type " + nombre_byte(d[11]) + " of " + quien + " is not supported");
    const uint32_t fijo = largo_fijo(c.tipo);
    // A memo pointer is either 10 digits or a 4-byte integer. Together with the fixed lengths,
    // this is what lets valor read whole integers from a field without checking its size again.
    if ((fijo && c.longitud != fijo) || (c.tipo == 'M' && c.longitud != 10 && c.longitud != 4) || c.longitud == 0)
      return error_tipo("the length " + std::to_string(c.longitud) + " of " + quien + " does not suit its type " +
                        nombre_tipo(c.tipo));
    t.campos_.push_back(std::move(c));
  }
  if (t.campos_.empty()) return error_tipo("the table has no fields");

  // Offsets follow from the lengths. Long character fields keep the high byte of their length
  // in the decimal-count byte; it is taken when only that makes the fields fill the record.
  uint64_t suma = 1, suma_larga = 1;
  for (size_t i = 0; i < t.campos_.size(); ++i) {
    suma += t.campos_[i].longitud;
    suma_larga += t.campos_[i].longitud + extra[i];
  }
  // Both sums start at 1 for the deletion flag. With one character field whose low byte is 44 and
  // high byte is 1, and a record of 301 bytes, the plain sum is 45 and the long sum 1 + 44 + 256 =
  // 301, so the field is 300 bytes long. If the plain sum already fits, the high bytes are
  // ignored.
  const bool largos = suma != t.largo_registro_ && suma_larga == t.largo_registro_;
  uint64_t desplazamiento = 1;
  for (size_t i = 0; i < t.campos_.size(); ++i) {
    CampoDbf& c = t.campos_[i];
    if (largos) c.longitud += extra[i];
    // Only overrun is refused: bytes left over after the last field are tolerated and never read
    // as a value.
    if (desplazamiento + c.longitud > t.largo_registro_)
      return error_tipo("field #" + std::to_string(i + 1) + " ('" + c.nombre + "') runs past the end of the record (" +
                        std::to_string(t.largo_registro_) + " bytes)");
    c.desplazamiento = static_cast<uint32_t>(desplazamiento);
    desplazamiento += c.longitud;
  }

  // Every record the header counts must be in the file.
  const uint64_t completos = (tamano - largo_cabecera) / t.largo_registro_;
  // The division drops a partial last record. A file of 1000 bytes with a header of 100 and
  // records of 90 holds 10, so a count of 12 fails naming record 11, the first one not whole.
  if (t.registros_ > completos)
    return fallo("An error occurred in record " + std::to_string(completos + 1) + ": the file ends before this record");

  // The first memo field opens the file and ends the loop, because all memo fields of a table
  // share it. Without such a field memo_ stays empty, and valor never reaches for it.
  for (const auto& c : t.campos_) {
    if (c.tipo != 'M') continue;
    const TipoMemo tipo = tipo_memo(version);
    const std::string ruta_m = ruta_memo(ruta, tipo == TipoMemo::FoxPro ? "fpt" : "dbt");
    auto m = ArchivoMemo::abrir(ruta_m, tipo);
    if (!m)
      return error_tipo("the memo file " + utf8_reparar(std::filesystem::path(ruta_m).filename().string()) +
                        " cannot be read: " + m.error());
    t.memo_.emplace(std::move(*m));
    break;
  }

  if (std::fseek(f, static_cast<long>(largo_cabecera), SEEK_SET) != 0) return error_tipo(error_so(errno));
  // Both buffers get their size once, here: siguiente reads exactly registro_.size() bytes, and
  // textos_ must not grow later, since the cells handed out point into its strings.
  t.registro_.resize(t.largo_registro_);
  t.textos_.resize(t.campos_.size());
  return t;
}

// Loops past deleted records until one converts in full. After a failure the cells may be partly
// overwritten and the record counts as read, so a further call goes on to the one after it.
Resultado<bool> TablaDbf::siguiente(std::vector<std::optional<std::string_view>>& celdas) {
  celdas.resize(campos_.size());
  while (leidos_ < registros_) {
    // Deleted records are counted too, so the number in a message is the record's position in the
    // file, not among the rows returned.
    const uint32_t numero = ++leidos_;
    if (std::fread(registro_.data(), 1, registro_.size(), archivo_.get()) != registro_.size()) {
      const std::string causa =
          std::ferror(archivo_.get()) ? error_so(errno) : std::string("the file ends before this record");
      return fallo("An error occurred in record " + std::to_string(numero) + ": " + causa);
    }
    // Deleted records are skipped before conversion, so damaged values inside them cause no
    // failure.
    if (registro_[0] == '*') continue;
    if (registro_[0] != ' ')
      return fallo("An error occurred in record " + std::to_string(numero) + " at deletion flag: the byte " +
                   hex_byte(static_cast<unsigned char>(registro_[0])) + " is neither ' ' nor '*'");
    for (size_t i = 0; i < campos_.size(); ++i) {
      auto v = valor(i);
      if (!v)
        return fallo("An error occurred in record " + std::to_string(numero) + " at field #" + std::to_string(i + 1) +
                     " ('" + campos_[i].nombre + "', " + nombre_tipo(campos_[i].tipo) + "): " + v.error());
      celdas[i] = *v;
    }
    return true;
  }
  return false;
}

// Converts field i of the record now in registro_. The result is a view into textos_[i], which the
// next record overwrites; an absent value stands for NULL.
Resultado<std::optional<std::string_view>> TablaDbf::valor(size_t i) {
  using Celda = std::optional<std::string_view>;
  const CampoDbf& c = campos_[i];
  const std::string_view bruto(registro_.data() + c.desplazamiento, c.longitud);
  std::string& t = textos_[i];
  t.clear();
  // Keeps an optional text of the conversions in this field's buffer.
  auto guardar = [&t](Resultado<std::optional<std::string>> r) -> Resultado<Celda> {
    if (!r) return r.fallo();
    if (!*r) return Celda();
    t = std::move(**r);
    return Celda(t);
  };
  switch (c.tipo) {
    case 'C': {
      // Padding goes before decoding, while it is still plain blanks and NUL bytes, and a field of
      // nothing else is NULL. White space that only shows after decoding is cut from the end of
      // the text below.
      const std::string_view s = sin_relleno(hasta_nul(bruto));
      if (s.empty()) return Celda();
      pagina_->decodificar(s, t);
      return Celda(sin_blancos_finales(t));
    }
    case 'N':
    case 'F': return guardar(texto_decimal(bruto));
    case 'L': return guardar(texto_logico(bruto[0]));
    case 'D': return guardar(texto_fecha(bruto));
    case 'T': return guardar(texto_fecha_hora(bruto));
    case 'I': t = std::to_string(leer_i32(bruto.data())); return Celda(t);
    case 'Y': t = texto_moneda(leer_i64(bruto.data())); return Celda(t);
    case 'B': {
      // The eight bytes are first assembled low byte first and then reinterpreted, so the result
      // does not depend on the byte order of the machine.
      auto d = texto_doble(std::bit_cast<double>(leer_i64(bruto.data())));
      if (!d) return d.fallo();
      t = std::move(*d);
      return Celda(t);
    }
    case 'M': {
      uint64_t bloque = 0;
      if (c.longitud == 4) {
        bloque = leer_u32(bruto.data());
      } else {
        // Ten digits at most, so the block number cannot overflow 64 bits. Padding at either end
        // is dropped, and any other character is an error.
        for (char ch : sin_relleno(bruto)) {
          if (ch < '0' || ch > '9')
            return fallo("the memo pointer \"" + utf8_reparar(sin_relleno(bruto)) + "\" is not a block number");
          bloque = bloque * 10 + static_cast<uint64_t>(ch - '0');
        }
      }
      HK_PROBAR(memo_->leer(bloque, crudo_));
      // crudo_ holds the memo's raw bytes and is reused between fields; the decoded text goes to
      // the field's own buffer, so a second memo field does not disturb the first.
      pagina_->decodificar(hasta_nul(crudo_), t);
      return Celda(t);
    }
    default: return fallo("the field type is not supported");
  }
}

}  // namespace hk::dbf
