// SPDX-License-Identifier: MIT
#include "detect/NALOUTDerKinds.h"

#include <cstdint>
#include <cstring>

namespace NALO {
namespace TALVEN {
namespace UTILS {
namespace detail {

namespace {

// Classifies bytes by walking a few ASN.1 element headers from the outside in. derKind reads the
// outer SEQUENCE, compares its length with the known size and branches on the tag of the first
// child: an OID leads to signedKind, an INTEGER to PKCS#12 and plain keys, a SEQUENCE to encrypted
// keys, certificates, requests and revocation lists. One Der object goes by reference through
// these steps, so its element budget is shared by the whole classification. Elements hold offsets
// into the source's bytes, and next needs an Element that read has filled. When no shape matches,
// the result is an empty view.
constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kSet = 0x31;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kOid = 0x06;
constexpr unsigned char kUtcTime = 0x17;
constexpr unsigned char kGeneralizedTime = 0x18;
constexpr unsigned char kContext0 = 0xA0;

// One element: where its content starts and ends within the bytes given (the
// end cut to them), and whether its declared length reaches past them.
struct Element {
    unsigned char tag = 0;
    std::size_t content = 0;
    std::size_t end = 0;
    // Kept uncut so that a length running past the bytes at hand is still known: with a limit of
    // 1000, content at 4 and a length of 5000, this is 5004 while end is 1000.
    std::uint64_t declaredEnd = 0;
    // When set, declaredEnd is only the limit and not a real end, so next refuses to step past the
    // element.
    bool indefinite = false;
};

// Reads headers from a borrowed buffer, which must outlive the object. Bounds are checked against
// the limit passed in and not against n_, so a caller must pass a limit no greater than the size;
// the end of an element already read always qualifies.
class Der {
  public:
    Der(const unsigned char* data, std::size_t size) : d_(data), n_(size) {}

    // The element at `at`, within `limit`.
    bool read(std::size_t at, std::size_t limit, Element& e) {
        // The count rises before the bounds test, so failed reads use up the budget too. An
        // element needs at least its tag and one length byte within limit. On false, e may be
        // partly overwritten and must not be used.
        if (++elements_ > kDerMaxElements || at + 2 > limit) {
            return false;
        }
        e.tag = d_[at];
        if ((e.tag & 0x1F) == 0x1F) {
            return false;  // high tag numbers: in none of these structures
        }
        std::size_t i = at + 1;
        const unsigned char first = d_[i++];
        std::uint64_t length = 0;
        e.indefinite = false;
        if (first < 0x80) {
            length = first;
        } else if (first == 0x80) {
            if ((e.tag & 0x20) == 0) {
                return false;  // only constructed elements may be of indefinite length
            }
            e.indefinite = true;
        } else {
            // Long form: the low seven bits count the length bytes that follow, highest first. 82
            // 01 0A has two of them and gives 0x010A, or 266. Allowing at most four keeps length
            // within 32 bits, so adding i to it below cannot overflow.
            const std::size_t bytes = first & 0x7F;
            if (bytes > 4 || i + bytes > limit) {
                return false;
            }
            for (std::size_t k = 0; k < bytes; ++k) {
                length = (length << 8) | d_[i++];
            }
        }
        e.content = i;
        e.declaredEnd = e.indefinite ? limit : std::uint64_t(i) + length;
        // The header was checked to lie within limit, so content is at most limit and end is never
        // before content. The subtractions end - content in the tests below rely on that.
        e.end = e.declaredEnd > limit ? limit : static_cast<std::size_t>(e.declaredEnd);
        return true;
    }

    // The element after `e` within `limit`.
    bool next(const Element& e, std::size_t limit, Element& out) {
        // Reaching limit exactly means e was its parent's last element. Past this test declaredEnd
        // is below limit, so end was not cut and is the true start of the following element.
        if (e.indefinite || e.declaredEnd >= limit) {
            return false;
        }
        return read(e.end, limit, out);
    }

    // Comparing declaredEnd with end rejects an identifier cut off by the limit, even if the bytes
    // present have the right count.
    bool oidIs(const Element& e, const unsigned char* oid, std::size_t length) const {
        return e.tag == kOid && e.end - e.content == length && e.declaredEnd == e.end &&
               std::memcmp(d_ + e.content, oid, length) == 0;
    }
    // Matches a whole family of identifiers below one prefix. A cut element is accepted as long as
    // the prefix itself is present.
    bool oidStartsWith(const Element& e, const unsigned char* oid, std::size_t length) const {
        return e.tag == kOid && e.end - e.content >= length && std::memcmp(d_ + e.content, oid, length) == 0;
    }
    // Only the one-byte encoding matches: 02 01 03 equals 3, but 02 02 00 03 does not.
    bool smallInteger(const Element& e, unsigned value) const {
        return e.tag == kInteger && e.end - e.content == 1 && e.declaredEnd == e.end && d_[e.content] == value;
    }
    // Uses declaredEnd because a set whose header is the last thing before the limit also has end
    // equal to content, though its declared length may be 11.
    bool emptySet(const Element& e) const { return e.tag == kSet && !e.indefinite && e.declaredEnd == e.content; }
    std::size_t size() const { return n_; }

  private:
    const unsigned char* d_;
    std::size_t n_;
    std::size_t elements_ = 0;
};

// Content bytes only, without tag and length, since oidIs compares them from e.content on.
const unsigned char kPkcs7Data[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x01};
const unsigned char kPkcs7Signed[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x02};
const unsigned char kPkcs7Enveloped[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x07, 0x03};
const unsigned char kPbes2[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x05, 0x0D};
const unsigned char kPkcs12Pbe[] = {0x2A, 0x86, 0x48, 0x86, 0xF7, 0x0D, 0x01, 0x0C, 0x01};

// An AlgorithmIdentifier: a SEQUENCE starting with an OID.
bool algorithm(Der& der, const Element& e) {
    Element oid;
    return e.tag == kSequence && der.read(e.content, e.end, oid) && oid.tag == kOid;
}

bool isTime(const Element& e) {
    return e.tag == kUtcTime || e.tag == kGeneralizedTime;
}

// Expects first to be the OID that opens outer, already matched by derKind as signed or enveloped
// data.
std::string_view signedKind(Der& der, const Element& outer, const Element& first) {
    // ContentInfo: OID, [0] content.
    Element content;
    if (!der.next(first, outer.end, content) || content.tag != kContext0) {
        return {};
    }
    // Enveloped data is settled by its identifier and the [0] tag; nothing inside is read.
    if (der.oidIs(first, kPkcs7Enveloped, sizeof kPkcs7Enveloped)) {
        return "application/pkcs7-mime";
    }
    // SignedData: version, digestAlgorithms, ...: none for a bundle of certificates.
    Element signedData, version, digests;
    if (!der.read(content.content, content.end, signedData) || signedData.tag != kSequence ||
        !der.read(signedData.content, signedData.end, version) || version.tag != kInteger ||
        !der.next(version, signedData.end, digests) || digests.tag != kSet) {
        return {};
    }
    // 31 00 means no digest algorithms. A set of indefinite length does not count as empty.
    return der.emptySet(digests) ? "application/x-pkcs7-certificates" : "application/pkcs7-mime";
}

}  // namespace

// The views returned point to string literals, so they stay valid after source is gone. Fewer than
// two bytes fail in the first read before any is touched.
std::string_view derKind(const ByteSource& source) {
    Der der(source.data, source.size);
    Element outer;
    if (!der.read(0, source.size, outer) || outer.tag != kSequence) {
        return {};
    }
    // A file of one element: nothing after it where the whole is known.
    if (!outer.indefinite && source.totalSize && outer.declaredEnd != *source.totalSize) {
        return {};
    }
    // With the total unknown, bytes beyond the element show that something follows it. An element
    // reaching past the bytes may simply be cut, so it is accepted.
    if (!outer.indefinite && !source.totalSize && outer.declaredEnd < source.size) {
        return {};
    }
    Element first;
    if (!der.read(outer.content, outer.end, first)) {
        return {};
    }
    if (first.tag == kOid) {
        if (der.oidIs(first, kPkcs7Signed, sizeof kPkcs7Signed) ||
            der.oidIs(first, kPkcs7Enveloped, sizeof kPkcs7Enveloped)) {
            return signedKind(der, outer, first);
        }
        return {};
    }
    if (first.tag == kInteger) {
        Element second, third;
        if (!der.next(first, outer.end, second)) {
            return {};
        }
        // PFX: version 3, authSafe ContentInfo (data or signedData).
        if (der.smallInteger(first, 3) && second.tag == kSequence) {
            Element oid;
            if (der.read(second.content, second.end, oid) &&
                (der.oidIs(oid, kPkcs7Data, sizeof kPkcs7Data) || der.oidIs(oid, kPkcs7Signed, sizeof kPkcs7Signed))) {
                return "application/pkcs12";
            }
            return {};
        }
        // PrivateKeyInfo: version 0 or 1, algorithm, the key in an OCTET STRING.
        if ((der.smallInteger(first, 0) || der.smallInteger(first, 1)) && algorithm(der, second) &&
            der.next(second, outer.end, third) && third.tag == kOctetString) {
            return "application/pkcs8";
        }
        return {};
    }
    if (first.tag != kSequence) {
        return {};
    }
    Element second;
    if (!der.next(first, outer.end, second)) {
        return {};
    }
    // EncryptedPrivateKeyInfo: a password-based algorithm, the encrypted key.
    if (second.tag == kOctetString) {
        Element oid;
        if (der.read(first.content, first.end, oid) &&
            (der.oidIs(oid, kPbes2, sizeof kPbes2) || der.oidStartsWith(oid, kPkcs12Pbe, sizeof kPkcs12Pbe))) {
            return "application/pkcs8-encrypted";
        }
        return {};
    }
    // Signed structures: to-be-signed, algorithm, signature.
    if (!algorithm(der, second)) {
        return {};
    }
    Element a, b, c, d;
    if (!der.read(first.content, first.end, a) || !der.next(a, first.end, b)) {
        return {};
    }
    if (a.tag == kContext0) {
        // Moving up by one puts the serial number in a whether or not a version came before it, so
        // the tests below need only one layout.
        a = b;  // a certificate's explicit version
        if (!der.next(a, first.end, b)) {
            return {};
        }
    }
    if (!der.next(b, first.end, c)) {
        return {};
    }
    // Certificate: serial, algorithm, issuer, validity (two times).
    if (a.tag == kInteger && algorithm(der, b) && c.tag == kSequence && der.next(c, first.end, d) &&
        d.tag == kSequence) {
        Element from, to;
        if (der.read(d.content, d.end, from) && isTime(from) && der.next(from, d.end, to) && isTime(to)) {
            return "application/pkix-cert";
        }
    }
    // CertificateRequestInfo: version 0, subject, subject public key info.
    if (der.smallInteger(a, 0) && b.tag == kSequence && c.tag == kSequence) {
        Element keyAlgorithm, key;
        if (der.read(c.content, c.end, keyAlgorithm) && algorithm(der, keyAlgorithm) &&
            der.next(keyAlgorithm, c.end, key) && key.tag == kBitString) {
            return "application/pkcs10";
        }
    }
    // TBSCertList: (version 1,) algorithm, issuer, thisUpdate.
    if (der.smallInteger(a, 1) && algorithm(der, b) && c.tag == kSequence && der.next(c, first.end, d) && isTime(d)) {
        return "application/pkix-crl";
    }
    if (algorithm(der, a) && b.tag == kSequence && isTime(c)) {
        return "application/pkix-crl";
    }
    return {};
}

// Must be kept in step by hand with the literals returned above.
std::vector<std::string_view> derKindsNamed() {
    return {"application/pkix-cert",
            "application/pkix-crl",
            "application/pkcs10",
            "application/pkcs8",
            "application/pkcs8-encrypted",
            "application/pkcs12",
            "application/x-pkcs7-certificates",
            "application/pkcs7-mime"};
}

}  // namespace detail
}  // namespace UTILS
}  // namespace TALVEN
}  // namespace NALO
