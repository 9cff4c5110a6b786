#!/usr/bin/env python3
"""Benchmark: from a frame at the coordinator to the page's change, in a real browser. The radio
simulator's PDA 1 uploads a file N times (one at a time); each time, the page in headless
Chromium adds the activity line the upload causes. The time from writing the simulator's command
to the browser's change of the list (both on this machine's clock) is one sample; prints the
median, p95 and max. (The device list's 上传 column would measure its 5 s refresh instead, which
the window has too.)
  bench/web/page_latency.py [--uploads N]     (RELVANO_BINARY_DIR: the build folder, default build/)"""

import argparse
import os
import shutil
import statistics
import sys
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../tests/web"))
from page_test import chromium, log_in  # noqa: E402
from selenium.webdriver.common.by import By  # noqa: E402
from selenium.webdriver.support.ui import WebDriverWait  # noqa: E402
from webrig import TIMEOUT, Rig  # noqa: E402

WATCH = """
window.activitySeen = null;
new MutationObserver(() => {
  if (window.activitySeen === null) window.activitySeen = Date.now();
}).observe(document.querySelector('#activity'), {childList: true});
"""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--uploads", type=int, default=40)
    arguments = parser.parse_args()
    rig = Rig(pdas=("1:0x0101",)).start()
    driver, profile = chromium()
    try:
        assert rig.wait_for_port()
        log_in(driver, rig.port)
        wait = WebDriverWait(driver, TIMEOUT)
        wait.until(lambda d: len(d.find_elements(By.CSS_SELECTOR, "#device-table tbody tr")) == 1)
        driver.execute_script(WATCH)
        samples = []
        for upload in range(1, arguments.uploads + 1):
            time.sleep(0.3)  # the previous upload's lines have all come
            driver.execute_script("window.activitySeen = null;")
            sent = time.time() * 1000
            rig.radio.write("send 1 O%d.TXT 2号桌 宫保鸡丁 1" % upload)
            seen = wait.until(lambda d: d.execute_script("return window.activitySeen"))
            samples.append(seen - sent)
        samples.sort()
        p95 = samples[max(0, int(len(samples) * 0.95 + 0.5) - 1)]
        print("frame at the coordinator -> page's change, %d uploads: median %.0f ms, p95 %.0f ms, max %.0f ms"
              % (len(samples), statistics.median(samples), p95, samples[-1]))
    finally:
        driver.quit()
        shutil.rmtree(profile, True)
        rig.stop()


if __name__ == "__main__":
    main()
