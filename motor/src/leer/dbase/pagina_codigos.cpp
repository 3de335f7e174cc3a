/*
 * Decodes table texts in one of three ways, fixed when para_controlador builds the decoder from
 * the driver byte. One-byte pages become a table of 256 ready UTF-8 characters, multi-byte pages
 * keep an open ICU converter, and byte 0 tries UTF-8 first with a windows-1252 table behind it.
 * Bytes without a character in a table come out as U+FFFD, so a bad byte does not fail the record.
 */
#include "leer/dbase/pagina_codigos.h"

#include <unicode/ucnv.h>
#include <unicode/ustring.h>

#include <cstring>
#include <vector>

#include "base/conversor_icu.h"
#include "base/unicode.h"
#include "base/utf16.h"
#include "leer/codificacion.h"
#include "leer/dbase/valores_dbf.h"

namespace hk::dbf {

namespace {

// Language-driver bytes and the code pages they name, by the converters' names.
struct Controlador {
  uint8_t byte;
  const char* pagina;
};

// Searched from start to end by para_controlador, where a later entry would win over an earlier
// one; each byte appears once. Byte 0 is handled before the search, and a byte not listed here is
// refused.
constexpr Controlador kControladores[] = {
    {0x01, "ibm-437"},
    {0x02, "ibm-850"},
    {0x03, "windows-1252"},
    {0x04, "macintosh"},
    {0x08, "ibm-865"},
    {0x09, "ibm-437"},
    {0x0A, "ibm-850"},
    {0x0B, "ibm-437"},
    {0x0D, "ibm-437"},
    {0x0E, "ibm-850"},
    {0x0F, "ibm-437"},
    {0x10, "ibm-850"},
    {0x11, "ibm-437"},
    {0x12, "ibm-850"},
    {0x13, "windows-31j"},
    {0x14, "ibm-850"},
    {0x15, "ibm-437"},
    {0x16, "ibm-850"},
    {0x17, "ibm-865"},
    {0x18, "ibm-437"},
    {0x19, "ibm-437"},
    {0x1A, "ibm-850"},
    {0x1B, "ibm-437"},
    {0x1C, "ibm-863"},
    {0x1D, "ibm-850"},
    {0x1F, "ibm-852"},
    {0x22, "ibm-852"},
    {0x23, "ibm-852"},
    {0x24, "ibm-860"},
    {0x25, "ibm-850"},
    {0x26, "ibm-866"},
    {0x37, "ibm-850"},
    {0x40, "ibm-852"},
    {0x4D, "windows-936"},
    {0x4E, "windows-949"},
    {0x4F, "windows-950"},
    {0x50, "windows-874"},
    {0x57, "windows-1252"},
    {0x58, "windows-1252"},
    {0x59, "windows-1252"},
    {0x64, "ibm-852"},
    {0x65, "ibm-866"},
    {0x66, "ibm-865"},
    {0x67, "ibm-861"},
    {0x6A, "ibm-737"},
    {0x6B, "ibm-857"},
    {0x6C, "ibm-863"},
    {0x78, "windows-950"},
    {0x79, "windows-949"},
    {0x7A, "windows-936"},
    {0x7B, "windows-31j"},
    {0x7C, "windows-874"},
    {0x7D, "windows-1255"},
    {0x7E, "windows-1256"},
    {0x86, "ibm-737"},
    {0x87, "ibm-852"},
    {0x88, "ibm-857"},
    {0x96, "x-mac-cyrillic"},
    {0x97, "x-mac-centraleurroman"},
    {0x98, "x-mac-greek"},
    {0xC8, "windows-1250"},
    {0xC9, "windows-1251"},
    {0xCA, "windows-1254"},
    {0xCB, "windows-1253"},
    {0xCC, "windows-1257"},
};

}  // namespace

void Decodificador::poner(Caracter& ch, const std::string& utf8) {
  // One byte of a one-byte code page gives one character: at most 4 bytes of UTF-8 (more
  // would be a mapping to several characters, which no such table holds: taken as U+FFFD).
  ch.largo = 0;
  // A length of 0 is the sign for U+FFFD that decodificar_tabla looks for. An empty result ends up
  // with the same length and is treated alike.
  if (utf8.size() > sizeof ch.bytes) return;
  std::memcpy(ch.bytes, utf8.data(), utf8.size());
  ch.largo = static_cast<uint8_t>(utf8.size());
}

Resultado<std::shared_ptr<const Decodificador::Tabla>> Decodificador::tabla_de(const std::string& nombre) {
  // windows-1252 as the text loader decodes it; every other page as ICU knows it.
  const bool w1252 = nombre == "windows-1252";
  ConversorIcu c;
  if (!w1252) {
    c = abrir_conversor_icu(nombre);
    if (!c) return fallo("the code page " + nombre + " is not supported");
  }
  auto t = std::make_shared<Tabla>();
  // The counter is an int because an unsigned char would wrap to 0 and never reach 256.
  for (int b = 0; b < 256; ++b) {
    const char byte = static_cast<char>(b);
    std::string s;
    if (w1252)
      utf8_agregar(s, desde_windows1252(static_cast<unsigned char>(b)));
    else if (!decodificar_icu(c.get(), std::string_view(&byte, 1), s))
      s = "\xEF\xBF\xBD";
    poner((*t)[static_cast<size_t>(b)], s);
  }
  return std::shared_ptr<const Tabla>(std::move(t));
}

Resultado<Decodificador> Decodificador::para_controlador(uint8_t controlador) {
  Decodificador d;
  if (controlador == 0) {
    // nombre_ stays empty here, and the table serves only texts that are not valid UTF-8.
    d.sin_pagina_ = true;
    auto t = tabla_de("windows-1252");
    HK_PROBAR(t);
    d.tabla_ = std::move(*t);
    return d;
  }
  const char* pagina = nullptr;
  for (const auto& c : kControladores)
    if (c.byte == controlador) pagina = c.pagina;
  if (!pagina) return fallo("the code page of language driver " + hex_byte(controlador) + " is not supported");
  d.nombre_ = pagina;
  ConversorIcu c = abrir_conversor_icu(d.nombre_);
  if (!c) return fallo("the code page " + d.nombre_ + " is not supported");
  // With at most one byte per character, each byte can be decoded alone, so the table replaces the
  // converter, which is needed no further. In a multi-byte page a byte's meaning depends on its
  // neighbours, so the converter itself is kept.
  if (ucnv_getMaxCharSize(c.get()) == 1) {
    auto t = tabla_de(d.nombre_);
    HK_PROBAR(t);
    d.tabla_ = std::move(*t);
  } else {
    // Ownership passes to the decoder; without release, c would close the converter on leaving
    // this function.
    d.icu_.reset(c.release());
  }
  return d;
}

void Decodificador::decodificar_tabla(std::string_view bytes, std::string& destino) const {
  const Tabla& t = *tabla_;
  for (char b : bytes) {
    const Caracter& ch = t[static_cast<unsigned char>(b)];
    if (ch.largo)
      destino.append(ch.bytes, ch.largo);
    else
      destino += "\xEF\xBF\xBD";
  }
}

void Decodificador::decodificar(std::string_view bytes, std::string& destino) const {
  if (sin_pagina_) {
    // Decided for each text separately, so one table may mix both: the bytes C3 A9 are valid UTF-8
    // and stay as they are, while a lone E9 is not and becomes U+00E9 through the table.
    if (utf8_valido(bytes))
      destino += bytes;
    else
      decodificar_tabla(bytes, destino);
    return;
  }
  if (tabla_) {
    decodificar_tabla(bytes, destino);
    return;
  }
  // Only multi-byte pages get this far, since the other two kinds have returned. When the
  // converter fails, the raw bytes are repaired as UTF-8 and appended, so the text is kept rather
  // than refused.
  if (!decodificar_icu(icu_.get(), bytes, destino)) destino += utf8_reparar(bytes);
}

}  // namespace hk::dbf
