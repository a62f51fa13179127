#include "core/program_header.h"

#include <QFile>
#include <QtEndian>

namespace ide {

WindowsSubsystem windowsSubsystem(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return WindowsSubsystem::NotPe;
    // The DOS header names where the PE header starts; its optional header holds the
    // subsystem at the same offset in 32- and 64-bit programs.
    const QByteArray dos = file.read(64);
    if (dos.size() < 64 || !dos.startsWith("MZ"))
        return WindowsSubsystem::NotPe;
    const quint32 peAt = qFromLittleEndian<quint32>(dos.constData() + 0x3C);
    if (peAt > (1u << 20) || !file.seek(qint64(peAt)))
        return WindowsSubsystem::NotPe;
    constexpr int kOptionalAt = 24; // "PE\0\0" and the COFF header
    constexpr int kSubsystemAt = kOptionalAt + 68;
    const QByteArray pe = file.read(kSubsystemAt + 2);
    if (pe.size() < kSubsystemAt + 2 || !pe.startsWith(QByteArrayView("PE\0\0", 4)))
        return WindowsSubsystem::NotPe;
    const quint16 magic = qFromLittleEndian<quint16>(pe.constData() + kOptionalAt);
    if (magic != 0x10B && magic != 0x20B)
        return WindowsSubsystem::NotPe;
    switch (qFromLittleEndian<quint16>(pe.constData() + kSubsystemAt)) {
    case 2: // IMAGE_SUBSYSTEM_WINDOWS_GUI
        return WindowsSubsystem::Gui;
    case 3: // IMAGE_SUBSYSTEM_WINDOWS_CUI
        return WindowsSubsystem::Console;
    default:
        return WindowsSubsystem::Other;
    }
}

} // namespace ide
