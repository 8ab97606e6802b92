#pragma once

// Keeps the devices behind PCI bridges from writing to memory while the kernel starts: takes the
// firmware's drivers off them, then turns bus mastering off in every bridge.
void stop_bridge_dma();
