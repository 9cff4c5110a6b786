"""The web console's page in a real browser (headless Chromium through chromedriver and Selenium)
against the real server with the radio simulator: log in, the devices, a PDA that joins late
appears without a reload, tick a PDA and a table, 下载, the cell reaches 已发, a failed table sent
again, 更新 sends only what the PDAs lack, 生成 with its question, log out. With
RELVANO_SCREENSHOTS=DIR it also saves the page at a desktop's and a phone's width there."""

import os
import shutil
import tempfile
import unittest

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

from webrig import PASSWORD, TIMEOUT, Rig


def chromium(width=1280, height=900):
    profile = tempfile.mkdtemp(prefix="relvano-chromium-")
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for argument in ["--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--user-data-dir=" + profile, "--window-size=%d,%d" % (width, height),
                     "--lang=zh-CN"]:
        options.add_argument(argument)
    driver = webdriver.Chrome(service=Service(shutil.which("chromedriver") or "/usr/bin/chromedriver"),
                              options=options)
    return driver, profile


def log_in(driver, port):
    """Opens the page, which shows the login form, and logs in."""
    wait = WebDriverWait(driver, TIMEOUT)
    driver.get("http://127.0.0.1:%d/" % port)
    wait.until(lambda d: d.find_element(By.ID, "login").is_displayed(), "the login form")
    driver.find_element(By.ID, "password").send_keys(PASSWORD)
    driver.find_element(By.ID, "login-button").click()
    wait.until(lambda d: d.find_element(By.ID, "console").is_displayed(), "the console after login")


class PageInABrowser(unittest.TestCase):
    def setUp(self):
        # The 4th chunk fails: of "download 1,2 0,1", PDA 2's 菜品表.
        self.rig = Rig(fail_share=0.25).start()
        self.addCleanup(self.rig.stop)
        self.assertTrue(self.rig.wait_for_port(), self.rig.server.transcript())
        self.driver, profile = chromium()
        self.addCleanup(shutil.rmtree, profile, True)
        self.addCleanup(self.driver.quit)
        self.wait = WebDriverWait(self.driver, TIMEOUT)

    def find(self, selector):
        return self.driver.find_element(By.CSS_SELECTOR, selector)

    def text_of(self, selector):
        return self.find(selector).text

    def until(self, condition, message):
        self.wait.until(lambda _: condition(), message)

    def cell(self, row, column):
        """The text of the grid's cell at row label and column caption; None when it is not there."""
        return self.driver.execute_script(
            "const grid = document.getElementById('grid');"
            "const column = [...grid.tHead.rows[0].cells].findIndex((c) => c.textContent === arguments[1]);"
            "const row = [...grid.tBodies[0].rows].find((r) => r.cells[0].textContent === arguments[0]);"
            "return row && column > 0 ? row.cells[column].textContent : null;", row, column)

    def tick(self, label):
        box = self.driver.find_element(By.XPATH, "//label[text()='%s']/preceding-sibling::input" % label)
        if not box.is_selected():
            self.driver.find_element(By.XPATH, "//label[text()='%s']" % label).click()
        return box

    def test_operates_the_server_from_login_to_logout(self):
        log_in(self.driver, self.rig.port)

        # The devices, with the window's column captions.
        headers = [cell.text for cell in self.driver.find_elements(By.CSS_SELECTOR, "#device-table thead th")]
        self.assertEqual(headers[:6], ["设备", "设备类型", "设备编号", "设备地址", "状态", "登录用户"])
        self.until(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#device-table tbody tr")) == 2,
                   "two devices")
        self.until(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#pdas input")) == 2, "two PDAs")

        # A PDA that joins late appears without a reload.
        self.rig.radio.write("register PDA 12 0x012C")
        self.until(lambda: len(self.driver.find_elements(By.CSS_SELECTOR, "#pdas input")) == 3, "the late PDA")
        self.assertEqual(self.driver.find_elements(By.CSS_SELECTOR, "#pdas label")[-1].text, "012")
        self.assertIn("PDA12", self.text_of("#device-table tbody"))
        self.save("desktop")

        # Tick the PDAs and two tables, 下载: the cells reach 已发, one fails and is sent again.
        self.tick("001")
        self.tick("002")
        self.assertEqual(self.text_of("#pda-count"), "选中:2个")
        self.tick("菜品类别表")
        self.tick("菜品表")
        self.find("#download-button").click()
        self.until(lambda: self.cell("PDA 1", "菜类") == "已发 1/1", "PDA 1 菜类 sent")
        self.until(lambda: self.cell("PDA 2", "菜品") == "失败 0/1", "PDA 2 菜品 failed")
        self.assertTrue(self.find("#resend-button").is_enabled())
        self.find("#resend-button").click()
        self.until(lambda: self.cell("PDA 2", "菜品") == "已发 1/1", "PDA 2 菜品 sent again")
        self.until(lambda: not self.find("#resend-button").is_enabled(), "nothing left to resend")
        self.save("download")

        # 更新 sends PDA 1 and 2 only the tables they do not hold yet: the four just sent stay.
        self.find("#update-button").click()
        self.until(lambda: self.text_of("#update-result") == "更新：12 个表排队，4 个未变", "the update's sum")

        # 生成 asks the window's question first; 否 does nothing, 是 runs the export.
        self.find("#generate-button").click()
        self.assertTrue(self.find("#question").is_displayed())
        self.assertEqual(self.text_of("#question-text"), "是否要重新生成TXT数据?")
        self.find("#question-no").click()
        self.assertFalse(self.find("#question").is_displayed())
        self.assertEqual(self.text_of("#export-status"), "")
        self.find("#generate-button").click()
        self.find("#question-yes").click()
        self.until(lambda: self.text_of("#export-status") in ("生成完成", "生成失败"), "the export's end")
        self.assertGreater(len(self.driver.find_elements(By.CSS_SELECTOR, "#export-tables li")), 0)

        # Log out: the login form again, and the session is gone.
        self.find("#logout").click()
        self.until(lambda: self.find("#login").is_displayed(), "the login form after logout")
        self.driver.refresh()
        self.until(lambda: self.find("#login").is_displayed(), "still logged out after a reload")

    def test_says_when_the_connection_drops(self):
        log_in(self.driver, self.rig.port)
        # The server closes every WebSocket when it shuts down. The page says so, or, once its
        # retry finds the session gone with the server, asks for the password again.
        self.rig.server.stop()
        self.until(lambda: "连接已断开" in self.text_of("#connection") or self.find("#login").is_displayed(),
                   "the page says the connection dropped")

    def save(self, name):
        folder = os.environ.get("RELVANO_SCREENSHOTS")
        if not folder:
            return
        os.makedirs(folder, exist_ok=True)
        self.driver.save_screenshot(os.path.join(folder, "web-console-%s.png" % name))
        if name == "desktop":
            phone, profile = chromium(390, 844)
            try:
                phone.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                      {"width": 390, "height": 844, "deviceScaleFactor": 1, "mobile": True})
                log_in(phone, self.rig.port)
                phone.save_screenshot(os.path.join(folder, "web-console-phone.png"))
            finally:
                phone.quit()
                shutil.rmtree(profile, True)


if __name__ == "__main__":
    unittest.main()
