// The word lists that column names are tested against, English and Spanish, with and
// without accents (names are compared without folding accents). Each list is lower-case.
#pragma once

#include <array>
#include <string_view>

namespace hk {
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 5> PALABRAS_SSN{"ssn", "social security", "seguro social",
                                                              "seguridad social", "soc sec"};
// One of the name's words
inline constexpr std::array<std::string_view, 1> PALABRAS_SSN_EXACTAS{"nss"};
// One of the name's words
inline constexpr std::array<std::string_view, 7> PALABRAS_IMPUESTO{"tax", "taxpayer", "tin", "itin",
                                                                   "ein", "social",   "ss"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 2> PALABRAS_CONTRIBUYENTE{"taxpayer", "contribuyente"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 3> PALABRAS_CORREO{"email", "e-mail", "correo"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 9> PALABRAS_TELEFONO{
    "phone", "teléfono", "telefono", "tel.", "celular", "móvil", "movil", "fax", "whatsapp"};
// One of the name's words
inline constexpr std::array<std::string_view, 4> PALABRAS_TELEFONO_EXACTAS{"tel", "telf", "tlf", "tfno"};
// One of the name's words
inline constexpr std::array<std::string_view, 27> VETO_TELEFONO{
    "type",    "tipo",     "method",     "metodo", "método", "model",    "modelo",     "brand",       "marca",
    "carrier", "version",  "versión",    "os",     "count",  "cantidad", "preference", "preferencia", "plan",
    "app",     "verified", "verificado", "status", "estado", "consent",  "opt",        "flag",        "make"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 4> PALABRAS_MOVIL{"mobile", "cell", "pager", "beeper"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 62> PALABRAS_PERSONA{
    "holder",      "subscriber",  "suscriptor",    "dependent",   "dependiente",  "guardian",  "contact",
    "contacto",    "consignee",   "consignatario", "shipper",     "remitente",    "recipient", "destinatario",
    "responsible", "responsable", "spouse",        "cónyuge",     "conyuge",      "esposo",    "esposa",
    "emergency",   "emergencia",  "parent",        "beneficiary", "beneficiario", "insured",   "asegurado",
    "member",      "miembro",     "patient",       "paciente",    "titular",      "tutor",     "guarantor",
    "garante",     "fiador",      "customer",      "cliente",     "client",       "employee",  "empleado",
    "owner",       "dueño",       "propietario",   "driver",      "conductor",    "witness",   "testigo",
    "caregiver",   "cuidador",    "mother",        "father",      "relative",     "familiar",  "person",
    "persona",     "next of kin", "attention",     "sold to",     "bill to",      "ship to"};
// One of the name's words
inline constexpr std::array<std::string_view, 11> PALABRAS_FAMILIA{"son",   "hijo", "hija", "kin",  "attn",   "padre",
                                                                   "madre", "mom",  "dad",  "wife", "husband"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 22> PALABRAS_TEXTO_LIBRE{
    "note",    "nota",    "comment",   "comentario", "description", "descripción", "descripcion", "observ",
    "remark",  "memo",    "narrative", "narrativa",  "detail",      "detalle",     "free text",   "texto",
    "message", "mensaje", "summary",   "resumen",    "feedback",    "instruc"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 8> PALABRAS_NACIMIENTO{"birth",  "dob",     "nacimiento", "fecha nac",
                                                                     "f. nac", "fec_nac", "fechanac",   "fecha de nac"};
// One of the name's words
inline constexpr std::array<std::string_view, 3> PALABRAS_NACIDO{"born", "nacido", "nacida"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 2> PALABRAS_ZIP{"zip", "postal"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 2> PALABRAS_CP{"cp", "código"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 9> PALABRAS_DIRECCION{
    "address", "addr", "dirección", "direccion", "street", "calle", "domicilio", "residence", "residencia"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 7> PALABRAS_CIUDAD{"city",      "ciudad", "town",   "pueblo",
                                                                 "municipio", "county", "condado"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 92> VETO_NOMBRE{
    "product",      "producto", "item",     "artículo",  "articulo",     "company",      "compañía",  "compania",
    "empresa",      "file",     "archivo",  "brand",     "marca",        "model",        "modelo",    "sheet",
    "hoja",         "field",    "campo",    "column",    "columna",      "table",        "tabla",     "department",
    "departamento", "store",    "tienda",   "drug",      "medication",   "medicamento",  "procedure", "procedimiento",
    "diagnos",      "carrier",  "vendor",   "proveedor", "supplier",     "facility",     "hospital",  "clinic",
    "clínica",      "clinica",  "country",  "país",      "pais",         "category",     "categoría", "categoria",
    "course",       "curso",    "project",  "proyecto",  "organization", "organización", "business",  "negocio",
    "service",      "servicio", "event",    "evento",    "host",         "server",       "servidor",  "domain",
    "dominio",      "device",   "campaign", "team",      "equipo",       "group",        "grupo",     "region",
    "región",       "program",  "programa", "school",    "escuela",      "church",       "iglesia",   "insurer",
    "aseguradora",  "street",   "calle",    "city",      "ciudad",       "branch",       "sucursal",  "plan",
    "type",         "tipo",     "method",   "status"};
// One of the name's words
inline constexpr std::array<std::string_view, 10> VETO_NOMBRE_EXACTO{"app",   "org",    "dept",  "test",  "lab",
                                                                     "state", "estado", "class", "clase", "os"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 6> PALABRAS_NOMBRE{"name",    "nombre",  "apellido",
                                                                 "surname", "jugador", "player"};
// One of the name's words
inline constexpr std::array<std::string_view, 3> PARTES_NOMBRE{"first", "last", "middle"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 24> PALABRAS_REGISTRO{
    "mrn",       "medical record", "record number", "expediente",  "patient id", "id paciente", "member", "afiliado",
    "id seguro", "insurance",      "policy",        "póliza",      "poliza",     "account",     "cuenta", "acct",
    "license",   "licencia",       "certificate",   "certificado", "npi",        "vin",         "serial", "device"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 2> PALABRAS_FECHA{"date", "fecha"};
// One of the name's words
inline constexpr std::array<std::string_view, 19> PALABRAS_FECHA_EXACTAS{
    "dt",         "dos",   "dod",     "admit",       "admitted",     "admission", "discharge",
    "discharged", "visit", "service", "appointment", "appt",         "cita",      "ingreso",
    "egreso",     "alta",  "death",   "deceased",    "fallecimiento"};
// Contained in the lower-cased name
inline constexpr std::array<std::string_view, 1> PALABRAS_ID{"id"};
// One of the name's words
inline constexpr std::array<std::string_view, 4> PALABRAS_EDAD{"age", "ages", "edad", "edades"};
// Removed from the lower-cased name one after another, in this order
inline constexpr std::array<std::string_view, 31> FALSAS_EDAD{
    "average", "percentage", "usage",    "message",   "mileage", "stage",   "image",    "package",
    "storage", "wage",       "language", "manage",    "voltage", "dosage",  "coverage", "leverage",
    "garage",  "village",    "passage",  "advantage", "overage", "damage",  "footage",  "postage",
    "lineage", "shortage",   "baggage",  "acreage",   "wattage", "yardage", "page"};

}  // namespace hk
