#include "uefi_stub/pci_dma.h"

#include "tests/host/fake_firmware.h"

namespace {

constexpr uint16_t bridge = 0x0604;

TEST(PciDma, DisconnectsWhatIsBehindBridgesAndThenStopsThem) {
    const struct {
        UINTN bus;
        uint16_t device_class, command;
        bool stays_connected;
        uint16_t command_after;
    } rows[] = {
        {0, bridge, 0x0547, true, 0x0543},  {1, bridge, 0x0007, false, 0x0003},
        {0, bridge, 0x0003, true, 0x0003},  {0, 0x0200, 0x0007, true, 0x0007},
        {2, 0x0200, 0x0007, false, 0x0007}, {1, 0x0300, 0x0007, true, 0x0007},
        {1, 0x0380, 0x0007, false, 0x0007},
    };
    fake_firmware firmware;
    std::vector<fake_pci_device*> devices;
    for (const auto& row : rows) {
        devices.push_back(&firmware.add_pci_device(row.bus, row.device_class, row.command));
    }
    firmware.before["DisconnectController"] = [&] { EXPECT_EQ(firmware.count("Pci.Write"), 0); };
    stop_bridge_dma();

    for (size_t i = 0; i < devices.size(); ++i) {
        EXPECT_EQ(devices[i]->connected, rows[i].stays_connected) << i;
        EXPECT_EQ(devices[i]->command, rows[i].command_after) << i;
    }
    EXPECT_EQ(firmware.count("Pci.Write"), 2);
}

TEST(PciDma, OneDevicesFailureLeavesTheRestToBeDone) {
    fake_firmware firmware;
    firmware.add_pci_device(0, bridge);
    const fake_pci_device& second = firmware.add_pci_device(1, bridge);
    firmware.fail("GetLocation", 2);
    firmware.fail("Pci.Write");
    stop_bridge_dma();
    EXPECT_TRUE(second.connected);
    EXPECT_EQ(second.command, 0x0103);
}

TEST(PciDma, IsSilentOnAMachineWithoutPci) {
    fake_firmware firmware;
    stop_bridge_dma();
    EXPECT_EQ(firmware.calls, names{"LocateHandle"});
    EXPECT_EQ(firmware.console, "");
}

}  // namespace
