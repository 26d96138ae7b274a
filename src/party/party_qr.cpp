#include "party/party_qr.h"

#include <qrcodegen/qrcodegen.hpp>

PartyQr party_qr(const std::string& text) {
    PartyQr qr;
    try {
        // The least correction gives the largest modules in the window;
        // the encoder raises it while the code keeps its size.
        qrcodegen::QrCode code = qrcodegen::QrCode::encodeText(text.c_str(), qrcodegen::QrCode::Ecc::LOW);
        qr.size = code.getSize();
        qr.dark.resize(static_cast<size_t>(qr.size * qr.size));
        for (int y = 0; y < qr.size; ++y)
            for (int x = 0; x < qr.size; ++x) qr.dark[static_cast<size_t>(y * qr.size + x)] = code.getModule(x, y);
    } catch (const qrcodegen::data_too_long&) {
        qr = PartyQr{};
    }
    return qr;
}
