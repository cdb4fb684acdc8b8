// Reading and writing the Methods field of the installer record: the bytes themselves, checked.
#include "payload/declaredmethods.h"

#include <algorithm>

std::vector<std::uint8_t> DeclaredMethodsOf(const InstallerRecord& record) {
    const RecordField* field = FindRecordField(record, RecordTag::Methods);
    if (field == nullptr) return {};
    const std::vector<std::uint8_t>& data = field->Data;
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] <= 1 || (i > 0 && data[i] <= data[i - 1])) return {};
    }
    return data;
}

void DeclareMethods(InstallerRecord& record, std::vector<std::uint8_t> methods) {
    std::erase_if(methods, [](std::uint8_t m) { return m <= 1; });
    std::sort(methods.begin(), methods.end());
    methods.erase(std::unique(methods.begin(), methods.end()), methods.end());
    if (methods.empty()) {
        DropRecordField(record, RecordTag::Methods);
    } else {
        SetRecordField(record, RecordTag::Methods, std::move(methods));
    }
}

bool MethodDeclared(const std::vector<std::uint8_t>& declared, std::uint16_t method) {
    return std::find(declared.begin(), declared.end(), method) != declared.end();
}
