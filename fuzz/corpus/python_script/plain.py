import math
x = [math.sqrt(i) for i in range(10)]
class P:
    def f(self):
        return 1
