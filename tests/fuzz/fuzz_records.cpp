// Feeds arbitrary bytes to every reader of what a library system sends: ISO2709 (through
// YAZ's MARC decoder, as the import and Z39.50 use it), MARCXML, the OPAC XML holdings and
// the SRU response envelope (YAZ's decoder, as the SRU path uses it), then maps what they
// read into copies and an edition and checks them as every answer is checked. Nothing may
// crash, leak or reach undefined behaviour.

#include "import/marcreader.h"
#include "providers/holdingsmapping.h"
#include "providers/marcrecord.h"
#include "providers/remotefields.h"

#include <yaz/odr.h>
#include <yaz/soap.h>
#include <yaz/srw.h>

#include <cstddef>
#include <cstdint>

using namespace lendwise::service;
using namespace Qt::StringLiterals;

namespace {

void mapRecords(const QList<MarcRecord> &records)
{
    for (const MarcRecord &r : records) {
        HoldingsAnswer answer;
        answer.book = bibliographicFacts(r);
        for (HoldingsMapping m : {HoldingsMapping::Koha952, HoldingsMapping::Marc852, HoldingsMapping::Cnmarc905})
            answer.copies += copiesFromMarc(r, m, u"SZL"_s);
        remote::cleanAnswer(answer);
    }
}

void readXmlRecord(const QByteArray &xml)
{
    if (const auto records = readMarcXml(xml))
        mapRecords(*records);
    HoldingsAnswer answer;
    answer.copies = copiesFromOpacXml(xml);
    remote::cleanAnswer(answer);
}

void readSruEnvelope(const QByteArray &bytes)
{
    static Z_SOAP_Handler handlers[] = {
        {const_cast<char *>(YAZ_XMLNS_SRU_v1_response), nullptr, reinterpret_cast<Z_SOAP_fun>(yaz_srw_codec)},
        {const_cast<char *>(YAZ_XMLNS_SRU_v2_mask), nullptr, reinterpret_cast<Z_SOAP_fun>(yaz_srw_codec)},
        {nullptr, nullptr, nullptr}};
    ODR odr = odr_createmem(ODR_DECODE);
    Z_SOAP *soap = nullptr;
    char *buffer = odr_strdupn(odr, bytes.constData(), size_t(bytes.size()));
    int length = int(bytes.size());
    if (z_soap_codec(odr, &soap, &buffer, &length, handlers) == 0 && soap && soap->which == Z_SOAP_generic
        && soap->u.generic->p) {
        const auto *pdu = static_cast<const Z_SRW_PDU *>(soap->u.generic->p);
        if (pdu->which == Z_SRW_searchRetrieve_response && pdu->u.response) {
            const Z_SRW_searchRetrieveResponse *r = pdu->u.response;
            for (int i = 0; i < r->num_records; ++i) {
                const Z_SRW_record &record = r->records[i];
                if (record.recordData_buf && record.recordData_len > 0)
                    readXmlRecord(QByteArray(record.recordData_buf, record.recordData_len));
            }
        }
    }
    odr_destroy(odr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    // The same bytes go to every reader: real records are seeds as they are.
    if (sniffMarc(bytes) == MarcFileFormat::Iso2709) {
        for (const QString &charset : {QString(), u"gb18030"_s, u"utf-8"_s}) {
            const MarcReadResult read = readMarcFile(bytes, MarcFileFormat::Iso2709, charset);
            mapRecords(read.records);
        }
    }
    readXmlRecord(bytes);
    readSruEnvelope(bytes);
    return 0;
}
